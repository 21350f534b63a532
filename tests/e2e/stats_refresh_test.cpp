// The private sync databases in the test world: refreshed only when stale,
// never for --local, serialised between concurrent runs, not blocked by the
// lock file of a killed refresh, and seeded from the system when the mirror
// fails.

#include "e2e/world_fixture.hpp"
#include "e2e/world_stats.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace dunefold::test::world {
namespace {

namespace fs = std::filesystem;

// 36 hours and 90 seconds, which is 129690 seconds, given to the mirror as its lastsync age.
constexpr std::int64_t k_lastsync_age = 36 * 3600 + 90;
// The config names of the four upgrade figures. They appear in the listing as "Upgradable",
// "Download Size", "Installed Size" and "Net Upgrade Size".
const std::vector<std::string> k_upgrade_stats = {"upgradable", "download_size", "installed_size", "net_upgrade_size"};

using StatsRefresh = WorldTest;

/// Checks the four upgrade figures of a listing against the world's facts:
/// those of the mirror's databases when `refreshed`, else the system's own.
void expect_upgrade_figures(const std::string& out, const Expected& facts, bool refreshed) {
    const auto listing = parse_listing(out);
    // An absent label gives "(missing)", so the failure message shows the label was missing rather
    // than empty.
    auto value = [&](const std::string& label) {
        const auto it = listing.find(label);
        return it == listing.end() ? std::string("(missing)") : it->second;
    };
    if (refreshed) {
        EXPECT_EQ(value("Upgradable"), facts.text("upgradable_count"));
        EXPECT_EQ(value("Download Size"), facts.text("download_size_text"));
        EXPECT_EQ(value("Installed Size"), facts.text("installed_size_text"));
        EXPECT_EQ(value("Net Upgrade Size"), facts.text("net_upgrade_size_text"));
    } else {
        // The system's databases hold the installed versions: nothing to do.
        ASSERT_EQ(facts.number("local_upgradable_count"), 0);
        EXPECT_EQ(value("Upgradable"), "0");
        EXPECT_EQ(value("Download Size"), "0.00 MiB");
        EXPECT_EQ(value("Installed Size"), "0.00 MiB");
        EXPECT_EQ(value("Net Upgrade Size"), "0.00 MiB");
    }
}

// The first run refreshes once. The second run, still within the 15-minute TTL, must print the
// skip line, start no pacman, fetch nothing from the mirror and still produce the full expected
// listing.
TEST_F(StatsRefresh, SecondRunWithinTheFreshnessPeriodStartsNoPacman) {
    MirrorOptions mirror_options;
    mirror_options.lastsync_age_secs = k_lastsync_age;
    MirrorServer mirror(*m_world, mirror_options);
    ASSERT_TRUE(mirror.running());
    const fs::path home = new_home();
    RunOptions run;
    run.server_url = mirror.url();
    run.home = home;
    run.config_text = stats_config(k_all_stats, 15);
    run.setup = k_disk_setup;
    run.pacman_log = m_world->scratch("pacman.log");
    const std::string binary = world_binary(*m_world).string();

    const ProcessResult first = run_in_world(*m_world, run, {binary, "-d"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(refresh_runs(*run.pacman_log).size(), 1u);
    EXPECT_FALSE(has_line_starting(first.err, "  Database sync: SKIP")) << first.err;
    // The mirror's request count is taken after the first run, so the second run must add none.
    const std::size_t fetched = mirror.database_requests().size();

    // The time is taken just before the second run and passed to `expected_listing` along with
    // that run's setup.
    const std::int64_t start = unix_now();
    const ProcessResult second = run_in_world(*m_world, run, {binary, "-d"});
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_TRUE(has_line_starting(second.err, "  Database sync: SKIP (cache fresh, TTL 15min)\n")) << second.err;
    EXPECT_EQ(refresh_runs(*run.pacman_log).size(), 1u) << read_file(*run.pacman_log);
    EXPECT_EQ(mirror.database_requests().size(), fetched);
    expect_listing(parse_listing(second.out), expected_listing(*m_world, mirror.url(), home / "df.txt", start));
}

TEST_F(StatsRefresh, LocalReadsTheSystemDatabasesWithoutRefreshing) {
    MirrorServer mirror(*m_world, {});
    ASSERT_TRUE(mirror.running());
    const fs::path home = new_home();
    RunOptions run;
    run.server_url = mirror.url();
    run.home = home;
    run.config_text = stats_config(k_upgrade_stats, 15);
    run.pacman_log = m_world->scratch("pacman.log");
    // A hash of the system database taken before the run. The matching hash afterwards proves
    // --local left it unchanged.
    const std::string before = hash_tree(m_world->database());

    const ProcessResult r = run_in_world(*m_world, run, {world_binary(*m_world).string(), "-d", "--local"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_upgrade_figures(r.out, m_world->expected(), false);
    EXPECT_TRUE(refresh_runs(*run.pacman_log).empty()) << read_file(*run.pacman_log);
    EXPECT_TRUE(mirror.database_requests().empty());
    // --local never creates the private sync directory.
    EXPECT_FALSE(fs::exists(home / ".cache/dunefold/sync"));
    EXPECT_EQ(hash_tree(m_world->database()), before);
}

// Four runs start at once. With TTL 15, one refreshes and three wait and then skip, so 1 refresh
// and 3 database requests. With TTL 0, all four refresh in turn, so 4 refreshes, 0 skips and 12
// requests.
TEST_F(StatsRefresh, ConcurrentRunsAllSucceedAndShareTheRefresh) {
    constexpr std::size_t k_runs = 4;
    struct Case {
        const char* name;
        unsigned ttl_minutes;
        std::size_t refreshes;  // pacman -Sy runs expected in all
    };
    const Case cases[] = {
        // the first run refreshes, the others wait for it and find the databases fresh
        {"stale databases, TTL 15", 15, 1},
        // every run refreshes, one after the other
        {"TTL 0", 0, k_runs},
    };
    const std::string binary = world_binary(*m_world).string();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MirrorServer mirror(*m_world, {});
        ASSERT_TRUE(mirror.running());
        RunOptions run;
        run.server_url = mirror.url();
        run.home = new_home();
        run.config_text = stats_config(k_upgrade_stats, c.ttl_minutes);
        // Each case writes its own log (pacman-0.log, then pacman-1.log), so the refresh count of
        // one case does not include the other's.
        run.pacman_log = m_world->scratch("pacman-" + std::to_string(n++) + ".log");

        // The results are sized before the threads start, so each thread writes only its own slot.
        // `i` is captured by value for the same reason.
        std::vector<ProcessResult> results(k_runs);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < k_runs; ++i) {
            threads.emplace_back([&, i] { results[i] = run_in_world(*m_world, run, {binary, "-d"}); });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        std::size_t skipped = 0;
        for (const ProcessResult& r : results) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            expect_upgrade_figures(r.out, m_world->expected(), true);
            // A run counts as skipped when it printed the fresh-cache skip line; refreshes plus
            // skips must add up to 4.
            skipped += has_line_starting(r.err, "  Database sync: SKIP (cache fresh") ? 1 : 0;
        }
        EXPECT_EQ(refresh_runs(*run.pacman_log).size(), c.refreshes) << read_file(*run.pacman_log);
        EXPECT_EQ(skipped, k_runs - c.refreshes);
        // each refresh that got the lock asked the mirror for all three databases
        EXPECT_EQ(mirror.database_requests().size(), 3 * c.refreshes);
        // No run leaves the private lock file behind.
        EXPECT_FALSE(fs::exists(*run.home / ".cache/dunefold/db.lck"));
    }
}

// The mirror hangs on database downloads, so the first refresh stalls holding pacman's lock. Both
// processes are killed, and a later run with a working mirror must still refresh.
TEST_F(StatsRefresh, LockLeftByAKilledRefreshDoesNotBlockLaterRefreshes) {
    MirrorOptions hanging;
    hanging.fault = "db-hang";
    hanging.hang_seconds = 60;
    MirrorServer mirror(*m_world, hanging);
    ASSERT_TRUE(mirror.running());
    const fs::path home = new_home();
    const fs::path pid_file = home / "dunefold.pid";
    const fs::path lock = home / ".cache/dunefold/db.lck";
    RunOptions run;
    run.server_url = mirror.url();
    run.home = home;
    // TTL 0 makes every run refresh, so the later run cannot skip because of freshness.
    run.config_text = stats_config(k_upgrade_stats, 0);
    run.pacman_log = m_world->scratch("pacman.log");
    const std::string binary = world_binary(*m_world).string();

    // A refresh stuck in its download, then killed with everything it started.
    ProcessResult killed;
    std::thread first([&] {
        killed = run_in_world(*m_world, run,
                              {"sh", "-c", "echo $$ > \"$0\"; exec \"$1\" -d", pid_file.string(), binary});
    });
    std::vector<std::string> refreshes;
    // Polls up to 600 times at 50 ms, about 30 seconds, until one refresh is logged and the lock
    // exists.
    for (int i = 0; i < 600 && (refreshes.empty() || !fs::exists(lock)); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        refreshes = refresh_runs(*run.pacman_log);
    }
    ASSERT_EQ(refreshes.size(), 1u) << "no refresh started";
    ASSERT_TRUE(fs::exists(lock)) << "pacman took no lock";
    // Parses the number at the start of the text. If there is none, `pid` stays 0 and the
    // ASSERT_GT checks below fail.
    auto pid_of = [](const std::string& text) {
        pid_t pid = 0;
        std::from_chars(text.data(), text.data() + text.size(), pid);
        return pid;
    };
    const pid_t dunefold_pid = pid_of(read_file(pid_file));
    const pid_t pacman_pid = pid_of(refreshes[0]);
    ASSERT_GT(dunefold_pid, 0);
    ASSERT_GT(pacman_pid, 0);
    // pacman first: on the hang-up that dunefold's end would send it, pacman
    // removes its lock itself
    ::kill(pacman_pid, SIGKILL);
    ::kill(dunefold_pid, SIGKILL);
    first.join();
    // With SIGKILL pacman cannot clean up, so its lock must still be there.
    ASSERT_TRUE(fs::exists(lock)) << "the killed pacman should have left its lock behind";

    mirror.set_fault("none");
    const std::size_t fetched = mirror.database_requests().size();
    const ProcessResult later = run_in_world(*m_world, run, {binary, "-d"});
    ASSERT_EQ(later.exit_code, 0) << later.err;
    // Two refreshes in all: the killed one and the later one, which also fetched all three
    // databases.
    EXPECT_EQ(refresh_runs(*run.pacman_log).size(), 2u);
    EXPECT_EQ(mirror.database_requests().size(), fetched + 3) << "the later refresh did not reach the mirror";
    expect_upgrade_figures(later.out, m_world->expected(), true);
    EXPECT_FALSE(fs::exists(lock));
}

TEST_F(StatsRefresh, RunUnderSudoLeavesThePrivateDatabasesToTheUser) {
    // Matches the uid written into /etc/passwd and /etc/group by the setup below.
    constexpr uid_t k_user = 4242;
    MirrorServer mirror(*m_world, {});
    ASSERT_TRUE(mirror.running());
    // The user "tester" (uid 4242) exists inside the namespace, and its home
    // /home/tester is this directory.
    const fs::path user_home = new_home();
    // Chowned so that the user's own run afterwards can write to this home.
    ASSERT_EQ(::chown(user_home.c_str(), k_user, k_user), 0);
    write_file(user_home / ".config/dunefold/dunefold.toml", stats_config(k_upgrade_stats, 0));
    RunOptions run;
    run.server_url = mirror.url();
    run.pacman_log = m_world->scratch("pacman.log");
    // Inside the namespace, the setup adds tester to passwd and group, mounts a tmpfs over /home
    // and bind-mounts `user_home` at /home/tester.
    run.setup = "echo 'tester:x:4242:4242::/home/tester:/bin/sh' >> /etc/passwd && echo 'tester:x:4242:' >> "
                "/etc/group && mount -t tmpfs -o mode=0755 tmpfs /home && mkdir /home/tester && mount --bind '" +
                user_home.string() + "' /home/tester";
    const std::string binary = world_binary(*m_world).string();

    RunOptions as_root = run;
    // The root run gets a separate home, so databases appearing under `user_home` show the program
    // followed SUDO_USER to tester's home.
    as_root.home = new_home();
    as_root.env = {"SUDO_USER=tester"};
    const ProcessResult by_root = run_in_world(*m_world, as_root, {binary, "-d"});
    ASSERT_EQ(by_root.exit_code, 0) << by_root.err;
    expect_upgrade_figures(by_root.out, m_world->expected(), true);
    const fs::path root = user_home / ".cache/dunefold";
    for (const fs::path& made : {root, root / "sync", root / "local", root / "sync/core.db", root / "sync/extra.db",
                                 root / "sync/multilib.db"}) {
        struct stat st {};
        // lstat checks each entry itself, without following a symbolic link.
        ASSERT_EQ(::lstat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_uid, k_user) << made << " belongs to root after a run under sudo";
    }

    // The user's own run can refresh them afterwards.
    RunOptions as_user = run;
    as_user.home = user_home;
    as_user.user = k_user;
    const std::size_t fetched = mirror.database_requests().size();
    // TTL 0, so this run refreshes again: two refreshes in all and three more database requests,
    // which it can only make if the files are writable by the user.
    const ProcessResult by_user = run_in_world(*m_world, as_user, {binary, "-d"});
    ASSERT_EQ(by_user.exit_code, 0) << by_user.err;
    expect_upgrade_figures(by_user.out, m_world->expected(), true);
    EXPECT_EQ(refresh_runs(*run.pacman_log).size(), 2u);
    EXPECT_EQ(mirror.database_requests().size(), fetched + 3);
    // The user's run logged no warning at all.
    EXPECT_EQ(read_file(root / "dunefold.log"), "");
}

// Every mirror request gets a 404, so the refresh fails. The figures must then match the system's
// databases, and each private sync database must be a byte-for-byte copy of the system's.
TEST_F(StatsRefresh, FailedRefreshQueriesTheSeededDatabases) {
    MirrorOptions failing;
    failing.fault = "all-404";
    MirrorServer mirror(*m_world, failing);
    ASSERT_TRUE(mirror.running());
    const fs::path home = new_home();
    RunOptions run;
    run.server_url = mirror.url();
    run.home = home;
    run.config_text = stats_config(k_upgrade_stats, 15);

    const ProcessResult r = run_in_world(*m_world, run, {world_binary(*m_world).string(), "-d"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_upgrade_figures(r.out, m_world->expected(), false);
    for (const char* repo : {"core.db", "extra.db", "multilib.db"}) {
        EXPECT_EQ(read_file(home / ".cache/dunefold/sync" / repo),
                  read_file(m_world->database() / "sync" / repo))
            << repo << " was not seeded from the system's copy";
    }
}

}  // namespace
}  // namespace dunefold::test::world
