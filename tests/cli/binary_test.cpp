// The command line as a user meets it: the built program run with a throwaway
// home, both streams and the exit status compared byte for byte.
#include "expected_help.hpp"
#include "support/process.hpp"
#include "support/pty_harness.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dunefold::test {
namespace {

class ProgramRun : public ::testing::Test {
protected:
    // Puts the built program first as argv[0] and runs it with an environment whose home is this
    // fixture's temporary directory; the extra entries are appended after the isolated ones, and a
    // 30-second timeout ends a run that hangs.
    ProcessResult run(std::vector<std::string> args, EnvOverrides extra = {}) {
        args.insert(args.begin(), dunefold_binary());
        ProcessOptions options;
        options.env = isolated_home_env(m_home.path());
        options.env.insert(options.env.end(), extra.begin(), extra.end());
        options.timeout = std::chrono::seconds(30);
        return run_process(args, options);
    }

    // Brackets each argument so a trace shows empty or spaced arguments, e.g. {"-h", "-V"} gives
    // "[-h][-V]".
    std::string joined(const std::vector<std::string>& args) {
        std::string out;
        for (const auto& a : args) {
            out += "[" + a + "]";
        }
        return out;
    }

    // gtest builds a new fixture for every test, so each test gets its own home object.
    TempDir m_home{"dunefold-home"};
};

TEST_F(ProgramRun, HelpIsPlainWhenStandardOutputIsNotATerminal) {
    // Each list holds a help flag, alone or with other flags; each must print only the plain help
    // and a line feed, with status 0.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"}, {"--help"}, {"-h", "-V"},
                                                {"-Syu", "-h"}, {"--ascii", "x", "-dh"}}) {
        SCOPED_TRACE(joined(args));
        const auto r = run(args);
        EXPECT_EQ(r.out, expected_help(false) + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, 0);
    }
}

TEST_F(ProgramRun, VersionLine) {
    for (const char* flag : {"-V", "--version", "-v", "-dV"}) {
        SCOPED_TRACE(flag);
        const auto r = run({flag});
        EXPECT_EQ(r.out, "dunefold 1.1.0\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, 0);
    }
}

struct ErrorCase {
    std::vector<std::string> args;
    const char* message;
};

TEST_F(ProgramRun, CommandLineErrorsPrintTheMessageAndTheHelp) {
    // Misspelt or unknown flags, a missing value, an extra word, a repeated flag and a value that
    // is not UTF-8 expect "unrecognized flag"; known flags that form no run mode expect
    // "unrecognized flag combination".
    const ErrorCase cases[] = {
        {{"-Syy"}, "unrecognized flag"},
        {{"--ascii"}, "unrecognized flag"},
        {{"--asci", "x"}, "unrecognized flag"},
        {{"-x"}, "unrecognized flag"},
        {{"-Syu", "now"}, "unrecognized flag"},
        {{"-V", "-x"}, "unrecognized flag"},
        {{"-h", "-h"}, "unrecognized flag"},
        {{"--ascii", "\xff"}, "unrecognized flag"},
        {{"-S"}, "unrecognized flag combination"},
        {{"-y"}, "unrecognized flag combination"},
        {{"-u"}, "unrecognized flag combination"},
        {{"-yu"}, "unrecognized flag combination"},
        {{"-dy"}, "unrecognized flag combination"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const auto r = run(c.args);
        // Standard error holds the message and two more line feeds, and standard output holds the
        // help without the line feed a successful help run adds.
        EXPECT_EQ(r.err, std::string("error: ") + c.message + "\n\n\n");
        EXPECT_EQ(r.out, expected_help(false));
        EXPECT_EQ(r.exit_code, 1);
    }
}

TEST_F(ProgramRun, ErrorLineComesBeforeTheHelpAndTheLineFeedAfterIt) {
    // One terminal for both streams shows the order of the three writes.
    PtyOptions options;
    options.env = isolated_home_env(m_home.path());
    options.env.push_back({"TERM", "dumb"});
    // "-S" alone is a rejected combination; TERM=dumb keeps the help unstyled although the output
    // is a pseudo-terminal.
    PtySession session({dunefold_binary(), "-S"}, options);
    EXPECT_EQ(session.wait(), 1);
    std::string expected = "error: unrecognized flag combination\n\n" + expected_help(false) + "\n";
    std::string cooked;
    // The pseudo-terminal turns each line feed into CR LF, so the expectation is converted the
    // same way.
    for (const char ch : expected) {
        cooked += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    }
    EXPECT_EQ(session.output(), cooked);
}

struct TerminalCase {
    const char* name;
    EnvOverrides env;
    bool styled;
};

TEST_F(ProgramRun, HelpIsStyledOnlyOnAColourCapableTerminal) {
    // Only the xterm case expects styling; the std::nullopt entries for CI and CLICOLOR keep the
    // runner's own values out of the dumb and no-TERM cases.
    const TerminalCase cases[] = {
        {"xterm", {{"TERM", "xterm-256color"}}, true},
        {"dumb terminal", {{"TERM", "dumb"}, {"CI", std::nullopt}, {"CLICOLOR", std::nullopt}}, false},
        {"no TERM", {{"TERM", std::nullopt}, {"CI", std::nullopt}, {"CLICOLOR", std::nullopt}}, false},
        {"NO_COLOR", {{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, false},
        {"CLICOLOR=0", {{"TERM", "xterm-256color"}, {"CLICOLOR", "0"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyOptions options;
        options.env = isolated_home_env(m_home.path());
        options.env.insert(options.env.end(), c.env.begin(), c.env.end());
        PtySession session({dunefold_binary(), "--help"}, options);
        EXPECT_EQ(session.wait(), 0);
        std::string expected;
        // On a terminal the help also ends with a line feed, which comes back as CR LF.
        for (const char ch : expected_help(c.styled) + "\n") {
            expected += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        }
        EXPECT_EQ(session.output(), expected);
    }
}

}  // namespace
}  // namespace dunefold::test
