/*
 * Checks argument parsing in two stages: each argument list goes through parse_arguments and then
 * run_mode_of, and the result is folded into one Outcome that names either the mode or the stage
 * that rejected it. A second table compares the parsed Cli field by field against a value built
 * from a default Cli. A last test pins the help text. Every case runs under SCOPED_TRACE, so a
 * failure shows its arguments.
 */
#include "cli.hpp"

#include "expected_help.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dunefold {
namespace {

// Separates the two rejection stages: BadFlag when parsing itself fails, and BadCombination when
// parsing succeeds but the flags name no run mode.
enum class Outcome { Statistics, Sync, Upgrade, UpgradeWithRefresh, BadFlag, BadCombination };

// Compared as strings with EXPECT_STREQ, so a mismatch prints readable names rather than enum
// values.
const char* name_of(Outcome o) {
    switch (o) {
        case Outcome::Statistics: return "statistics";
        case Outcome::Sync: return "sync";
        case Outcome::Upgrade: return "upgrade";
        case Outcome::UpgradeWithRefresh: return "upgrade with refresh";
        case Outcome::BadFlag: return "unrecognized flag";
        case Outcome::BadCombination: return "unrecognized flag combination";
    }
    return "?";
}

Outcome outcome_of(const std::vector<std::string_view>& args) {
    const auto cli = parse_arguments(args);
    if (!cli) {
        return Outcome::BadFlag;
    }
    const auto mode = run_mode_of(*cli);
    if (!mode) {
        return Outcome::BadCombination;
    }
    switch (mode->kind) {
        case RunModeKind::Statistics: return Outcome::Statistics;
        case RunModeKind::Sync: return Outcome::Sync;
        // An upgrade splits on sync_db: -Su gives Upgrade, while -Syu gives UpgradeWithRefresh.
        case RunModeKind::Upgrade: return mode->sync_db ? Outcome::UpgradeWithRefresh : Outcome::Upgrade;
    }
    // Fallback for a kind that the switch does not list.
    return Outcome::BadFlag;
}

// Brackets each argument so that empty arguments, or ones holding spaces, stay visible in the
// trace; for example {"-S", "-y"} becomes "[-S][-y]".
std::string joined(const std::vector<std::string_view>& args) {
    std::string out;
    for (const auto a : args) {
        out += "[" + std::string(a) + "]";
    }
    return out;
}

struct ModeCase {
    std::vector<std::string_view> args;
    Outcome expected;
};

// Short flags may be bundled in any order and mixed with long ones. Giving the same flag twice is
// a parse error, even when spelled once short and once long. So are unknown, abbreviated or
// wrongly cased names, values attached to flags that take none, malformed UTF-8 and positional
// words.
TEST(CommandLine, RunModesAndRejections) {
    const ModeCase cases[] = {
        {{}, Outcome::Statistics},
        {{"-d"}, Outcome::Statistics},
        {{"--debug"}, Outcome::Statistics},
        {{"--local"}, Outcome::Statistics},
        {{"--ascii", "NONE"}, Outcome::Statistics},
        {{"--ascii=NONE", "-d", "--local"}, Outcome::Statistics},
        {{"-Syu"}, Outcome::UpgradeWithRefresh},
        {{"-uyS"}, Outcome::UpgradeWithRefresh},
        {{"-S", "-y", "-u"}, Outcome::UpgradeWithRefresh},
        {{"--local", "-Syu"}, Outcome::UpgradeWithRefresh},
        {{"-Sy"}, Outcome::Sync},
        {{"-yS"}, Outcome::Sync},
        {{"-S", "-y"}, Outcome::Sync},
        {{"-Sy", "-d"}, Outcome::Sync},
        {{"-dSy"}, Outcome::Sync},
        {{"--local", "-Sy"}, Outcome::Sync},
        {{"-Su"}, Outcome::Upgrade},
        {{"-uS", "--debug"}, Outcome::Upgrade},
        // Operation switches that name no mode.
        {{"-S"}, Outcome::BadCombination},
        {{"-y"}, Outcome::BadCombination},
        {{"-u"}, Outcome::BadCombination},
        {{"-yu"}, Outcome::BadCombination},
        {{"-dy"}, Outcome::BadCombination},
        // Syntax violations.
        {{"-Syy"}, Outcome::BadFlag},
        {{"-S", "-S"}, Outcome::BadFlag},
        {{"-d", "--debug"}, Outcome::BadFlag},
        {{"-V", "-v"}, Outcome::BadFlag},
        {{"-h", "--help"}, Outcome::BadFlag},
        {{"--local", "--local"}, Outcome::BadFlag},
        {{"--ascii", "a", "--ascii=b"}, Outcome::BadFlag},
        {{"--ascii"}, Outcome::BadFlag},
        {{"--ascii", "-d"}, Outcome::BadFlag},
        {{"--ascii", "-"}, Outcome::BadFlag},
        {{"--asci", "x"}, Outcome::BadFlag},
        {{"--deb"}, Outcome::BadFlag},
        {{"--DEBUG"}, Outcome::BadFlag},
        {{"--debug=yes"}, Outcome::BadFlag},
        {{"-x"}, Outcome::BadFlag},
        {{"-Sxy"}, Outcome::BadFlag},
        {{"-V", "-x"}, Outcome::BadFlag},
        {{"-d=1"}, Outcome::BadFlag},
        {{"-Syu", "extra"}, Outcome::BadFlag},
        {{"extra"}, Outcome::BadFlag},
        {{"-"}, Outcome::BadFlag},
        {{"--", "word"}, Outcome::BadFlag},
        {{"---debug"}, Outcome::BadFlag},
        {{"--ascii", "a\xff"}, Outcome::BadFlag},
        {{"--ascii=\xc3\x28"}, Outcome::BadFlag},
        {{"-d\xff"}, Outcome::BadFlag},
        {{"\xed\xa0\x80"}, Outcome::BadFlag},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        EXPECT_STREQ(name_of(outcome_of(c.args)), name_of(c.expected));
    }
}

struct FieldCase {
    std::vector<std::string_view> args;
    Cli expected;
};

// Takes a plain function pointer, which the captureless lambdas below convert to, and applies it
// to a default Cli to build the expected value.
Cli with(void (*edit)(Cli&)) {
    Cli cli;
    edit(cli);
    return cli;
}

// Help and version flags are recorded alongside operation flags here rather than rejected. --ascii
// keeps its value verbatim, including an empty value, a leading dash after '=', or a second '='. A
// lone "--" parses to a default Cli.
TEST(CommandLine, FieldsAndValues) {
    const FieldCase cases[] = {
        {{"-h", "-V"}, with([](Cli& c) { c.help = c.version = true; })},
        {{"-Syuh"}, with([](Cli& c) { c.sync_op = c.sync_db = c.upgrade = c.help = true; })},
        {{"-v"}, with([](Cli& c) { c.version = true; })},
        {{"--version", "--local"}, with([](Cli& c) { c.version = c.local = true; })},
        {{"--ascii", "PACMAN_SMALL"}, with([](Cli& c) { c.ascii = "PACMAN_SMALL"; })},
        {{"--ascii=-dash"}, with([](Cli& c) { c.ascii = "-dash"; })},
        {{"--ascii=a=b"}, with([](Cli& c) { c.ascii = "a=b"; })},
        {{"--ascii="}, with([](Cli& c) { c.ascii = ""; })},
        {{"--ascii", "~/art/d\xc3\xbcne.txt"}, with([](Cli& c) { c.ascii = "~/art/d\xc3\xbcne.txt"; })},
        {{"--ascii", "two words"}, with([](Cli& c) { c.ascii = "two words"; })},
        {{"--"}, Cli{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const auto cli = parse_arguments(c.args);
        // ASSERT ends the test at the first case that fails to parse, so the dereference below
        // never sees an empty result.
        ASSERT_TRUE(cli.has_value());
        EXPECT_EQ(*cli, c.expected);
    }
}

TEST(CommandLine, HelpText) {
    EXPECT_EQ(help_text(false), test::expected_help(false));
    EXPECT_EQ(help_text(true), test::expected_help(true));
    // Pins the listing length, so that an accidental edit to the expected text itself is noticed.
    EXPECT_EQ(test::k_expected_after_help.size(), 440u);
}

}  // namespace
}  // namespace dunefold
