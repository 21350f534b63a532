/*
 * Tests colour-spec parsing and the escape sequences produced by StyledText and its fg, fg_bold
 * and bg shorthands. Whether NO_COLOR disables colour is decided once per process. The
 * colour-stripped behaviour is therefore checked by re-running this same binary as a child
 * process, with NO_COLOR set and a marker variable, filtered down to the disabled NoColorChild
 * test. The child is judged by its exit code and output.
 */
#include "color/color.hpp"

#include "support/process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace dunefold::color {
namespace {

// The NO_COLOR decision is made once per process. The ordinary tests run with
// it cleared; NoColor.* below re-runs this binary with NO_COLOR=1 for the
// disabled NoColorChild tests.
constexpr const char* k_child_marker = "DUNEFOLD_NO_COLOR_CHILD";
// Runs during static initialisation, before main, so NO_COLOR is cleared before any test can
// trigger the once-per-process decision. The child, recognised by the marker, keeps the NO_COLOR
// it was given. The bool exists only to run this side effect.
const bool k_environment_prepared = [] {
    if (std::getenv(k_child_marker) == nullptr) {
        ::unsetenv("NO_COLOR");
    }
    return true;
}();

struct ParseCase {
    const char* spec;
    std::optional<Color> expected;
};

// Names match case-insensitively after trimming Unicode white space, and map to indexed colours 0
// to 15, with dark_ aliases equal to the plain names. Hex needs exactly six hex digits after '#',
// so "#00aBcD" gives 0x00, 0xab, 0xcd = 0, 171, 205. "none" yields no colour, the same result as
// an invalid spec.
TEST(ParseColor, NamesHexAndRejections) {
    const ParseCase cases[] = {
        {"black", Indexed{0}},
        {"red", Indexed{1}},
        {"dark_red", Indexed{1}},
        {"green", Indexed{2}},
        {"dark_green", Indexed{2}},
        {"yellow", Indexed{3}},
        {"dark_yellow", Indexed{3}},
        {"blue", Indexed{4}},
        {"BLUE", Indexed{4}},
        {"  blue  ", Indexed{4}},
        {"dark_blue", Indexed{4}},
        {"magenta", Indexed{5}},
        {"dark_magenta", Indexed{5}},
        {"cyan", Indexed{6}},
        {"dark_cyan", Indexed{6}},
        {"grey", Indexed{7}},
        {"gray", Indexed{7}},
        {"dark_grey", Indexed{8}},
        {"dark_gray", Indexed{8}},
        {"bright_red", Indexed{9}},
        {"bright_green", Indexed{10}},
        {"bright_yellow", Indexed{11}},
        {"Bright_Yellow", Indexed{11}},
        {"BRIGHT_YELLOW", Indexed{11}},
        {"bright_blue", Indexed{12}},
        {"bright_magenta", Indexed{13}},
        {"bright_cyan", Indexed{14}},
        {"white", Indexed{15}},
        {"bright_white", Indexed{15}},
        // Unicode white space around the name: tab, no-break space, ideographic space.
        {"\tcyan\xc2\xa0", Indexed{6}},
        {"\xe3\x80\x80red\n", Indexed{1}},
        // KELVIN SIGN lower-cases to an ASCII "k".
        {"DAR\xe2\x84\xaa_RED", Indexed{1}},
        {"#ff8000", Rgb{255, 128, 0}},
        {"#FF8000", Rgb{255, 128, 0}},
        {" #00aBcD ", Rgb{0, 171, 205}},
        {"#000000", Rgb{0, 0, 0}},
        {"#FFF", std::nullopt},
        {"#FF80001", std::nullopt},
        {"#GG0000", std::nullopt},
        {"#+f0000", std::nullopt},
        {"#", std::nullopt},
        {"#ff80a\xc3\xa9", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"none", std::nullopt},
        {"NONE", std::nullopt},
        {"orange", std::nullopt},
        {"bright_black", std::nullopt},
        {"dark_white", std::nullopt},
        {"light_blue", std::nullopt},
        {"blue blue", std::nullopt},
        {"\xff" "blue", std::nullopt},
        {"11", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(parse_color(c.spec), c.expected);
    }
}

struct StyleCase {
    const char* name;
    StyledText text;
    const char* expected;
};

// Cases are built as content, foreground, background, bold. The background sequence comes first,
// then the foreground, then bold, then the content. Without bold, background and foreground each
// close with their own reset, in that order. With bold, a single full reset ends the text instead.
// Empty content still gets its opening and closing sequences.
TEST(StyledText, SequencesInTheirFixedOrder) {
    const StyleCase cases[] = {
        {"plain", {"42", std::nullopt, std::nullopt, false}, "42"},
        {"foreground bold", {"Installed", Indexed{11}, std::nullopt, true}, "\x1b[38;5;11m\x1b[1mInstalled\x1b[0m"},
        {"rgb foreground", {"42", Rgb{255, 128, 0}, std::nullopt, false}, "\x1b[38;2;255;128;0m42\x1b[39m"},
        {"background", {"   ", std::nullopt, Indexed{1}, false}, "\x1b[48;5;1m   \x1b[49m"},
        {"bold only", {"Title", std::nullopt, std::nullopt, true}, "\x1b[1mTitle\x1b[0m"},
        {"both colours",
         {"x", Indexed{0}, Rgb{1, 2, 3}, false},
         "\x1b[48;2;1;2;3m\x1b[38;5;0mx\x1b[49m\x1b[39m"},
        {"both colours bold", {"x", Indexed{15}, Indexed{4}, true}, "\x1b[48;5;4m\x1b[38;5;15m\x1b[1mx\x1b[0m"},
        {"empty content", {"", Indexed{2}, std::nullopt, false}, "\x1b[38;5;2m\x1b[39m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text.str(), c.expected);
    }
}

TEST(StyledText, Shorthands) {
    EXPECT_EQ(fg("a", Indexed{3}), "\x1b[38;5;3ma\x1b[39m");
    // With no colour and no bold, the text comes back unchanged.
    EXPECT_EQ(fg("a", std::nullopt), "a");
    EXPECT_EQ(fg_bold("a", Indexed{3}), "\x1b[38;5;3m\x1b[1ma\x1b[0m");
    EXPECT_EQ(fg_bold("a", std::nullopt), "\x1b[1ma\x1b[0m");
    EXPECT_EQ(bg("  ", Rgb{10, 0, 255}), "\x1b[48;2;10;0;255m  \x1b[49m");
}

// Run only by NoColor.* in a child process with NO_COLOR=1.
TEST(NoColorChild, DISABLED_ColourSequencesLoseTheirParameters) {
    // Under NO_COLOR each colour sequence keeps its escape but loses its parameters, both when
    // opening and when closing. Bold and its reset are kept intact.
    EXPECT_EQ(fg_bold("Installed", Indexed{11}), "\x1b[m\x1b[1mInstalled\x1b[0m");
    EXPECT_EQ(fg("art line", Indexed{3}), "\x1b[mart line\x1b[m");
    EXPECT_EQ(bg("   ", Rgb{1, 2, 3}), "\x1b[m   \x1b[m");
    EXPECT_EQ((StyledText{"x", Indexed{1}, Indexed{2}, false}.str()), "\x1b[m\x1b[mx\x1b[m\x1b[m");
    EXPECT_EQ(fg_bold("t", std::nullopt), "\x1b[1mt\x1b[0m");
    // Decided once: a later change of the variable is not seen.
    ::setenv("NO_COLOR", "", 1);
    EXPECT_EQ(fg("y", Indexed{3}), "\x1b[my\x1b[m");
}

struct NoColorCase {
    const char* value;
    bool disabled;
};

TEST(NoColor, ANonEmptyValueStripsColourParameters) {
    const NoColorCase cases[] = {{"1", true}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("NO_COLOR=") + c.value);
        test::ProcessOptions options;
        options.env = {{"NO_COLOR", c.value}, {k_child_marker, "1"}};
        // /proc/self/exe names this very test binary on Linux. --gtest_also_run_disabled_tests is
        // needed because the child tests carry the DISABLED_ prefix.
        const auto r = test::run_process({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                          "--gtest_filter=NoColorChild.*"},
                                         options);
        // With an empty NO_COLOR the child's expectations must fail.
        EXPECT_EQ(r.exit_code, c.disabled ? 0 : 1) << r.out << r.err;
        // Guards against a filter that matched nothing, which would also exit 0: the child's
        // output must report running one test.
        EXPECT_NE(r.out.find("1 test"), std::string::npos) << r.out;
    }
}

}  // namespace
}  // namespace dunefold::color
