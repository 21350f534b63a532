// dunefold -Sy, and the operations' failures, run in the pacman test world
// without a terminal.

#include "e2e/world_fixture.hpp"
#include "e2e/world_stats.hpp"
#include "support/ci.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dunefold::test::world {
namespace {

using namespace std::chrono_literals;

class OperationsInWorld : public testing::Test {
protected:
    void SetUp() override {
        DUNEFOLD_REQUIRE_MOUNT_NAMESPACE_OR_SKIP("runs pacman in a private mount namespace");
        m_world = World::create();
        ASSERT_TRUE(m_world);
        m_mirror = std::make_unique<MirrorServer>(*m_world, MirrorOptions{});
        ASSERT_TRUE(m_mirror->running());
        // Passed to every run through options(). refresh_runs and read_lines read it afterwards to
        // see which pacman runs happened.
        m_pacman_log = m_world->scratch("pacman-runs.log");
    }

    RunOptions options() const {
        // Built fresh on each call, so a test may add env or user to its own copy.
        RunOptions run;
        run.server_url = m_mirror->url();
        run.pacman_log = m_pacman_log;
        return run;
    }

    std::unique_ptr<World> m_world;
    std::unique_ptr<MirrorServer> m_mirror;
    std::filesystem::path m_pacman_log;
};

TEST_F(OperationsInWorld, SyncRefreshesTheSystemDatabasesSilently) {
    const ProcessResult r = run_in_world(*m_world, options(), {dunefold_binary(), "-Sy"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // pacman's own progress text must not reach standard output, and standard error stays empty.
    for (std::string_view pacman_text : {"Synchronizing", "core", "extra", "multilib", "downloading", "up to date"}) {
        EXPECT_EQ(r.out.find(pacman_text), std::string::npos) << pacman_text << "\n" << r.out;
    }
    // The statistics screen follows the refresh.
    EXPECT_NE(r.out.find("Upgradable"), std::string::npos) << r.out;
    // The system's databases now are the mirror's.
    for (const std::string repo : {"core", "extra", "multilib"}) {
        SCOPED_TRACE(repo);
        // A non-empty mirror database guards against comparing two empty reads.
        const std::string mirrored = read_file(m_world->root() / "mirror" / repo / "os/x86_64" / (repo + ".db"));
        ASSERT_FALSE(mirrored.empty());
        EXPECT_EQ(read_file(m_world->database() / "sync" / (repo + ".db")), mirrored);
    }
    // Exactly one refresh took place, and pacman's lock file is gone afterwards.
    EXPECT_EQ(refresh_runs(m_pacman_log).size(), 1U);
    EXPECT_FALSE(std::filesystem::exists(m_world->database() / "db.lck"));
}

TEST_F(OperationsInWorld, NothingToDoEndsWithTheAttributeReset) {
    // The system's own databases hold the installed versions.
    const ProcessResult r = run_in_world(*m_world, options(), {dunefold_binary(), "-Su"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The message is followed by the ANSI attribute reset ESC[0m as the very last bytes. No [Y/n]
    // question is asked when there is nothing to upgrade.
    const std::string ending = " there is nothing to do\n\x1b[0m";
    ASSERT_GE(r.out.size(), ending.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - ending.size()), ending) << r.out;
    EXPECT_EQ(r.out.find("[Y/n]"), std::string::npos);
}

TEST_F(OperationsInWorld, ClosedInputDeclinesTheUpgradeInsteadOfWaiting) {
    // Standard input is /dev/null: pacman reads end of input at its question
    // and declines.
    std::vector<std::string> argv = {script("run-in-world").string(), "--throwaway", "--server", m_mirror->url(),
                                     m_world->root().string(), "--", "bash", "-c",
                                     "\"$1\" -Syu; echo \"dunefold exit $?\"; pacman -Qu | wc -l", "bash",
                                     dunefold_binary()};
    ProcessOptions process;
    // A hang at pacman's question ends as timed_out instead of blocking the suite.
    process.timeout = 120s;
    const ProcessResult r = run_process(argv, process);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("\n\n:: Proceed with installation? [Y/n] "), std::string::npos) << r.out;
    // The count still equals the world's expected outdated_count, so declining installed nothing,
    // and dunefold still exits 0.
    EXPECT_NE(r.out.find("\x1b[0mdunefold exit 0\n" + m_world->expected().text("outdated_count") + "\n"),
              std::string::npos)
        << r.out;
}

TEST_F(OperationsInWorld, PacmanThatCannotStartIsAnError) {
    struct Case {
        std::string_view switches;
    };
    for (const Case c : {Case{"-Sy"}, Case{"-Su"}, Case{"-Syu"}}) {
        SCOPED_TRACE(c.switches);
        RunOptions run = options();
        // With PATH=/nonexistent, pacman cannot be found, and the spawn error carries the ENOENT
        // message.
        run.env.push_back("PATH=/nonexistent");
        const ProcessResult r = run_in_world(*m_world, run, {dunefold_binary(), std::string(c.switches)});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "error: Failed to spawn pacman: No such file or directory\n");
        // A failed refresh stops -Syu before the statistics.
        if (c.switches != "-Su") {
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST_F(OperationsInWorld, NormalUserStartsNothing) {
    const std::string binary = world_binary(*m_world).string();
    for (const std::string switches : {"-Sy", "-Su", "-Syu"}) {
        SCOPED_TRACE(switches);
        RunOptions run = options();
        // A non-root uid for run_in_world.
        run.user = 65534;
        const ProcessResult r = run_in_world(*m_world, run, {binary, switches});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "error: you cannot perform this operation unless you are root.\n");
        EXPECT_EQ(r.out, "");
    }
    // The pacman log stays empty, so the root check happens before any pacman process is started.
    EXPECT_EQ(read_lines(m_pacman_log), std::vector<std::string>{});
}

}  // namespace
}  // namespace dunefold::test::world
