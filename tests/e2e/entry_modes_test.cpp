// The run modes as the entry drives them, in the pacman test world: standard
// error on a real terminal (where the spinner draws) and standard output in a
// file, so each stream can be checked on its own.

#include "e2e/world_fixture.hpp"
#include "e2e/world_stats.hpp"
#include "support/ci.hpp"
#include "support/pty_harness.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dunefold::test::world {
namespace {

struct ModeRun {
    // Whatever session.wait reports within 120 seconds.
    std::optional<int> status;
    std::string out;       // standard output, as written
    std::string terminal;  // standard error, as the terminal received it
};

class EntryModes : public testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh world and mirror server, and skips where a private mount
        // namespace is unavailable.
        DUNEFOLD_REQUIRE_MOUNT_NAMESPACE_OR_SKIP("runs the program in a private mount namespace");
        m_world = World::create();
        ASSERT_TRUE(m_world);
        m_mirror = std::make_unique<MirrorServer>(*m_world, MirrorOptions{});
        ASSERT_TRUE(m_mirror->running());
    }

    ModeRun run(const std::vector<std::string>& switches, const std::vector<std::string>& extra_options = {}) {
        // m_runs gives every run its own stdout file, so a test may call run more than once.
        const auto out_file = m_world->scratch("stdout-" + std::to_string(m_runs++));
        // run-in-world gets the mirror URL and home first, then extra_options, then the world
        // root, and after "--" the binary and its switches.
        std::vector<std::string> argv = {script("run-in-world").string(), "--server", m_mirror->url(), "--home",
                                         m_home.path().string()};
        argv.insert(argv.end(), extra_options.begin(), extra_options.end());
        argv.insert(argv.end(), {m_world->root().string(), "--", world_binary(*m_world).string()});
        argv.insert(argv.end(), switches.begin(), switches.end());
        PtyOptions options;
        options.stdout_file = out_file;
        // TERM is set and NO_COLOR removed, so the program sees a colour terminal on standard
        // error.
        options.env = {{"TERM", "xterm-256color"}, {"NO_COLOR", std::nullopt}};
        PtySession session(argv, options);
        ModeRun result;
        result.status = session.wait(std::chrono::seconds(120));
        result.out = read_file(out_file);
        result.terminal = session.output();
        return result;
    }

    std::unique_ptr<World> m_world;
    std::unique_ptr<MirrorServer> m_mirror;
    TempDir m_home{"dunefold-home"};
    int m_runs = 0;
};

// The spinner is recognised by its "Gathering stats" text.
bool shows_spinner(const std::string& terminal) { return terminal.find("Gathering stats") != std::string::npos; }

// The spinner's line is erased at the end, so what follows starts on a clean line.
bool ends_with_cleared_line(const std::string& terminal) { return terminal.ends_with("\r\x1b[2K"); }

TEST_F(EntryModes, StatisticsModeShowsTheSpinnerOnlyWithoutDebug) {
    const ModeRun plain = run({"--local"});
    EXPECT_EQ(plain.status, 0) << plain.terminal;
    EXPECT_TRUE(shows_spinner(plain.terminal)) << testing::PrintToString(plain.terminal);
    EXPECT_TRUE(ends_with_cleared_line(plain.terminal)) << testing::PrintToString(plain.terminal);
    // The spinner goes to standard error only and never mixes into the listing.
    EXPECT_EQ(plain.out.find("Gathering stats"), std::string::npos);

    const ModeRun debug = run({"-d", "--local"});
    EXPECT_EQ(debug.status, 0) << debug.terminal;
    // Statistics mode with -d draws no spinner.
    EXPECT_FALSE(shows_spinner(debug.terminal)) << testing::PrintToString(debug.terminal);
    // An empty line before the listing and another after it.
    ASSERT_GE(debug.out.size(), 2u);
    EXPECT_EQ(debug.out.front(), '\n');
    EXPECT_TRUE(debug.out.ends_with("\n")) << testing::PrintToString(debug.out);
}

TEST_F(EntryModes, SyncModeShowsTheSpinnerAlsoWithDebugAndIgnoresLocal) {
    for (const std::vector<std::string>& switches :
         {std::vector<std::string>{"-Sy", "-d"}, std::vector<std::string>{"--local", "-dSy"}}) {
        SCOPED_TRACE(switches.back());
        const ModeRun r = run(switches);
        EXPECT_EQ(r.status, 0) << r.terminal;
        EXPECT_TRUE(shows_spinner(r.terminal)) << testing::PrintToString(r.terminal);
        EXPECT_TRUE(ends_with_cleared_line(r.terminal)) << testing::PrintToString(r.terminal);
        EXPECT_TRUE(r.out.ends_with("\n")) << testing::PrintToString(r.out);
    }
}

TEST_F(EntryModes, OperationErrorsArePrintedWithoutTheHelp) {
    // run-in-world runs the program as a non-root user, so -Sy is refused.
    const ModeRun r = run({"-Sy"}, {"--user", "65534:65534"});
    EXPECT_EQ(r.status, 1);
    // The terminal's output processing turns the program's "\n" into "\r\n". The message appears
    // alone, without the help text.
    EXPECT_EQ(r.terminal, "error: you cannot perform this operation unless you are root.\r\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(EntryModes, AsciiSwitchLeavesTheConfigurationFileAlone) {
    // stats_config writes a config the program does not rewrite on load, so a change could only
    // come from --ascii.
    const std::string config = stats_config({"installed"}, 60);
    write_file(m_home / ".config/dunefold/dunefold.toml", config);
    const ModeRun r = run({"--ascii=NONE", "-d", "--local"});
    EXPECT_EQ(r.status, 0) << r.terminal;
    // The --ascii switch applies to this run only, and the file stays byte-identical.
    EXPECT_EQ(read_file(m_home / ".config/dunefold/dunefold.toml"), config);
}

}  // namespace
}  // namespace dunefold::test::world
