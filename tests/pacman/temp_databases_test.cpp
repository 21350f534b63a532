/*
 * Tests the private package database refresh: where its sync directory lives, when databases count
 * as fresh, how system databases seed the private copy, and which pacman command refreshes it. It
 * also runs the whole of sync_temp_databases against a local HTTP mirror. The PrivateRefresh
 * fixture writes a pacman.conf that points every repository at the test server and puts a wrapper
 * named pacman first on PATH. It counts requests for .db files, so tests can tell a real refresh
 * from a skip. The fixture's tests then check spinner messages, timing lines on standard error,
 * the log, stale lock files, concurrent runs, failures and file ownership under sudo.
 */
#include "pacman/temp_databases.hpp"

#include "local_http_server.hpp"
#include "support/ci.hpp"
#include "recording_spinner.hpp"
#include "test_env.hpp"
#include "world_fixture.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dunefold::pacman {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

void set_mtime(const fs::path& file, system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    // Both entries are the same, so the access and modification times are set alike.
    const timespec times[2] = {{secs.count(), nanos.count()}, {secs.count(), nanos.count()}};
    // ASSERT in a void helper returns only from this helper, with the path shown in the failure.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

timespec mtime_of(const fs::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_mtim;
}

TEST(TempDbSyncDir, InTheCacheDirectoryOrTheSudoUsersHome) {
    // HOME points nowhere real, so any path built from it proves that HOME was used.
    testing::ScopedEnv home("HOME", "/nonexistent-home");
    testing::ScopedEnv sudo("SUDO_USER", std::nullopt);
    {
        testing::ScopedEnv cache("XDG_CACHE_HOME", "/var/cache-of-user");
        EXPECT_EQ(temp_db_sync_dir(), fs::path("/var/cache-of-user/dunefold/sync"));
    }
    {
        // A relative XDG_CACHE_HOME is ignored in favour of HOME. An unknown SUDO_USER also falls
        // back to HOME.
        testing::ScopedEnv cache("XDG_CACHE_HOME", "relative/cache");
        EXPECT_EQ(temp_db_sync_dir(), fs::path("/nonexistent-home/.cache/dunefold/sync"));
        testing::ScopedEnv no_such_user("SUDO_USER", "no-such-user-of-dunefold");
        EXPECT_EQ(temp_db_sync_dir(), fs::path("/nonexistent-home/.cache/dunefold/sync"));
    }
    std::error_code error;
    // The sudo case needs a real account, so the first directory under /home is taken as a user
    // name whose home is that directory. If /home cannot be read, error is set and the loop does
    // nothing.
    for (const auto& entry : fs::directory_iterator("/home", error)) {
        if (entry.is_directory()) {
            const std::string user = entry.path().filename().string();
            testing::ScopedEnv sudo_user("SUDO_USER", user);
            EXPECT_EQ(temp_db_sync_dir(), entry.path() / ".cache/dunefold/sync");
            break;
        }
    }
}

TEST(DatabasesFresh, Boundaries) {
    testing::TempDir dir;
    const auto now = system_clock::now();
    struct Case {
        const char* name;
        std::chrono::milliseconds core_age;
        bool multilib_present;
        std::uint32_t ttl;
        bool fresh;
    };
    using std::chrono::milliseconds;
    // At 15 minutes, 900.9 s still counts as fresh but 901 s does not. A TTL of 0 is never fresh,
    // a missing database makes the set stale, and a time in the future is stale too.
    const Case cases[] = {
        {"900.9 s at 15 min", milliseconds(900'900), true, 15, true},
        {"901 s at 15 min", milliseconds(901'000), true, 15, false},
        {"one second, TTL 0", milliseconds(1'000), true, 0, false},
        {"missing multilib.db", milliseconds(1'000), false, 15, false},
        {"from the future", milliseconds(-60'000), true, 15, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory is rebuilt for each row, so a multilib.db left by an earlier row cannot
        // linger.
        fs::remove_all(dir.path() / "sync");
        for (const char* name : {"core.db", "extra.db", "multilib.db"}) {
            if (std::string(name) != "multilib.db" || c.multilib_present) {
                testing::write_text(dir.path() / "sync" / name, "x");
                // Every database is made 10 s old and core.db is then given the row's age, so
                // core.db alone decides the outcome.
                set_mtime(dir.path() / "sync" / name, now - std::chrono::seconds(10));
            }
        }
        set_mtime(dir.path() / "sync" / "core.db", now - c.core_age);
        // now is passed in, so every row is judged against one reference time instead of racing
        // the clock.
        EXPECT_EQ(databases_fresh(dir.path() / "sync", c.ttl, now), c.fresh);
    }
}

TEST(SeedDatabases, CopiesNewerDatabasesKeepingTheirTime) {
    testing::TempDir dir;
    const auto system = dir.path() / "system";
    const auto sync = dir.path() / "sync";
    const auto now = system_clock::now();
    const auto old = now - std::chrono::hours(48);
    const auto older = now - std::chrono::hours(72);
    // name, system content and time, private content and time (empty: none)
    testing::write_text(system / "core.db", "system core");
    set_mtime(system / "core.db", old);
    testing::write_text(sync / "core.db", "private core");
    set_mtime(sync / "core.db", older);
    testing::write_text(system / "extra.db", "system extra");
    set_mtime(system / "extra.db", older);
    testing::write_text(sync / "extra.db", "private extra");
    set_mtime(sync / "extra.db", old);
    testing::write_text(system / "multilib.db", "system multilib");
    set_mtime(system / "multilib.db", old);
    testing::write_text(system / "custom.db", "system custom");
    testing::write_text(system / "core.files", "files");
    testing::write_text(system / "core.db.sig", "sig");

    seed_databases(system, sync, std::nullopt);

    EXPECT_EQ(testing::read_text(sync / "core.db"), "system core") << "newer source";
    EXPECT_EQ(testing::read_text(sync / "extra.db"), "private extra") << "private copy is newer";
    EXPECT_EQ(testing::read_text(sync / "multilib.db"), "system multilib") << "no private copy";
    EXPECT_EQ(testing::read_text(sync / "custom.db"), "system custom");
    EXPECT_FALSE(fs::exists(sync / "core.files"));
    EXPECT_FALSE(fs::exists(sync / "core.db.sig"));
    const auto source_time = mtime_of(system / "core.db");
    const auto copy_time = mtime_of(sync / "core.db");
    // The copy keeps the source's modification time to the nanosecond, so a seeded database is
    // exactly as old as its source.
    EXPECT_EQ(copy_time.tv_sec, source_time.tv_sec);
    EXPECT_EQ(copy_time.tv_nsec, source_time.tv_nsec);

    seed_databases(dir.path() / "missing", sync, std::nullopt);  // errors are ignored
}

// Under sudo root seeds a directory the user owns: a link the user put there
// must not lead the copy elsewhere.
TEST(SeedDatabases, NeverWritesThroughALink) {
    testing::TempDir dir;
    testing::write_text(dir.path() / "system" / "core.db", "system core");
    testing::write_text(dir.path() / "precious", "keep me");
    set_mtime(dir.path() / "precious", system_clock::now() - std::chrono::hours(100));
    fs::create_directories(dir.path() / "sync");
    // The link leads to a file far older than the source, so a copy that followed the link would
    // overwrite precious.
    fs::create_symlink(dir.path() / "precious", dir.path() / "sync" / "core.db");
    seed_databases(dir.path() / "system", dir.path() / "sync", std::nullopt);
    EXPECT_EQ(testing::read_text(dir.path() / "precious"), "keep me");
}

TEST(RefreshCommand, FakerootUnlessRoot) {
    // As root, pacman runs directly; otherwise it runs under fakeroot with the filesystem sandbox
    // disabled. In both cases the log goes to /dev/null.
    EXPECT_EQ(refresh_command("/r/dunefold", true),
              (std::vector<std::string>{"pacman", "-Sy", "--dbpath", "/r/dunefold", "--logfile", "/dev/null"}));
    EXPECT_EQ(refresh_command("/r/dunefold", false),
              (std::vector<std::string>{"fakeroot", "--", "pacman", "-Sy", "--disable-sandbox-filesystem", "--dbpath",
                                        "/r/dunefold", "--logfile", "/dev/null"}));
    EXPECT_EQ(database_root_text("/home/a/.cache/dunefold"), "/home/a/.cache/dunefold");
    // A root path that is not valid UTF-8 falls back to /tmp/dunefold.
    EXPECT_EQ(database_root_text("/home/\xff/.cache/dunefold"), "/tmp/dunefold");
}

// A private root next to a pacman that reads a configuration whose servers
// are a test mirror serving the world's newer repositories.
class PrivateRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        m_world = testing::World::get();
        ASSERT_NE(m_world, nullptr);
        // The handler runs on the server's thread, so the request list is guarded. A path
        // containing ".." or not naming a regular file under the world's mirror gets 404.
        m_server = std::make_unique<testing::LocalHttpServer>([this](const std::string& path) {
            m_paths_mutex.lock();
            m_requested.push_back(path);
            m_paths_mutex.unlock();
            const auto file = m_world->root() / "mirror" / path.substr(1);
            if (path.find("..") != std::string::npos || !fs::is_regular_file(file)) {
                return testing::HttpReply{404, "Not Found", ""};
            }
            return testing::HttpReply{200, "OK", testing::read_text(file)};
        });
        // SigLevel = Never lets the test databases load without signatures. Every repository uses
        // the same server, and pacman fills in $repo and $arch.
        std::string conf = "[options]\nArchitecture = x86_64\nSigLevel = Never\n";
        for (const char* repo : {"core", "extra", "multilib"}) {
            conf += std::string("[") + repo + "]\nServer = " + m_server->url() + "/$repo/os/$arch\n";
        }
        testing::write_text(m_dir.path() / "pacman.conf", conf);
        // pacman as the program runs it, with this configuration; pacman 6
        // does not know --disable-sandbox-filesystem.
        const auto wrapper = m_dir.path() / "bin" / "pacman";
        // The script rebuilds its argument list without --disable-sandbox-filesystem, then runs
        // the system pacman with the test configuration prepended.
        testing::write_text(wrapper,
                            "#!/bin/sh\nfor a in \"$@\"; do shift; [ \"$a\" = --disable-sandbox-filesystem ] || set -- "
                            "\"$@\" \"$a\"; done\nexec /usr/bin/pacman --config " +
                                (m_dir.path() / "pacman.conf").string() + " \"$@\"\n");
        fs::permissions(wrapper, fs::perms::owner_all);
        // The wrapper directory comes first on PATH so the refresh finds it before the real
        // pacman. The optional keeps the override alive as long as the fixture.
        m_path.emplace("PATH", (m_dir.path() / "bin").string() + ":" + std::getenv("PATH"));
        // The private root is the parent of this sync directory, cache/dunefold, which is where
        // the local link and lock files are expected.
        m_paths.sync_dir = m_dir.path() / "cache" / "dunefold" / "sync";
        m_paths.system_sync_dir = m_world->system_db() / "sync";
        m_paths.local_db = m_world->system_db() / "local";
    }

    [[nodiscard]] std::size_t database_requests() {
        std::lock_guard<std::mutex> guard(m_paths_mutex);
        std::size_t count = 0;
        for (const auto& path : m_requested) {
            // Only paths ending in .db are counted, so one full refresh of core, extra and
            // multilib adds exactly three.
            count += path.size() > 3 && path.substr(path.size() - 3) == ".db" ? 1 : 0;
        }
        return count;
    }

    const testing::World* m_world = nullptr;
    testing::TempDir m_dir;
    // The log must stay empty on success; on failure it is searched for the expected message.
    testing::CapturedLog m_log;
    std::unique_ptr<testing::LocalHttpServer> m_server;
    std::mutex m_paths_mutex;
    std::vector<std::string> m_requested;
    std::optional<testing::ScopedEnv> m_path;
    TempDatabasePaths m_paths;
};

TEST_F(PrivateRefresh, RefreshesWhenStaleThenSkips) {
    testing::RecordingSpinner spinner;
    ::testing::internal::CaptureStderr();
    // With the second argument true, timing lines are expected on standard error. No private
    // databases exist yet, so this run must refresh.
    const auto first = sync_temp_databases(&spinner, true, 15, m_paths);
    const std::string first_debug = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.upgradable_count, m_world->expected_int("upgradable_count"));
    ASSERT_TRUE(first.download_size_mib);
    // The size is reported in MiB, computed as bytes divided by 1048576.
    EXPECT_DOUBLE_EQ(*first.download_size_mib, static_cast<double>(m_world->expected_int("download_bytes")) / 1048576.0);
    EXPECT_EQ(database_requests(), 3U);
    EXPECT_EQ(first_debug.rfind("  Database sync: ", 0), 0U) << first_debug;
    EXPECT_NE(first_debug.find("\n  Stats calculation: "), std::string::npos) << first_debug;
    EXPECT_EQ(m_log.text(), "");

    const auto root = m_dir.path() / "cache" / "dunefold";
    // local in the private root links to the system's local database, so only the sync databases
    // are private.
    EXPECT_EQ(fs::read_symlink(root / "local"), m_world->system_db() / "local");
    const auto now = std::chrono::system_clock::now();
    // Even a 1 minute TTL counts them as fresh, so their stamps are no older than the run.
    EXPECT_TRUE(databases_fresh(root / "sync", 1, now)) << "time stamps set after the run";

    const auto messages = spinner.messages();
    ASSERT_GE(messages.size(), 3U);
    EXPECT_EQ(messages.front(), "Syncing databases: core 0% | extra 0% | multilib 0%");
    EXPECT_EQ(messages[messages.size() - 2], "Syncing databases: core \u2713 | extra \u2713 | multilib \u2713");
    EXPECT_EQ(messages.back(), "Gathering stats");
    // pacman's own progress reached the spinner before the run ended.
    bool progress_seen = false;
    // Only the messages strictly between the first and the last two are searched, so the final
    // summary cannot satisfy the check by itself.
    for (std::size_t i = 1; i + 2 < messages.size(); ++i) {
        progress_seen = progress_seen || messages[i].find("core \u2713") != std::string::npos;
    }
    EXPECT_TRUE(progress_seen);

    testing::RecordingSpinner second_spinner;
    ::testing::internal::CaptureStderr();
    const auto second = sync_temp_databases(&second_spinner, true, 15, m_paths);
    const std::string second_debug = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(second.upgradable_count, first.upgradable_count);
    EXPECT_EQ(database_requests(), 3U) << "no pacman run within the TTL";
    EXPECT_EQ(second_debug.rfind("  Database sync: SKIP (cache fresh, TTL 15min)\n  Stats calculation: ", 0), 0U)
        << second_debug;
    // A skipped refresh shows just these two messages, with no sync progress.
    EXPECT_EQ(second_spinner.messages(), (std::vector<std::string>{"Using cached databases", "Gathering stats"}));
}

TEST_F(PrivateRefresh, LockFileOfAKilledRefreshIsRemoved) {
    const auto root = m_dir.path() / "cache" / "dunefold";
    // An empty db.lck stands for a refresh that was killed. pacman refuses to run while it exists,
    // so the run must remove it and still refresh.
    testing::write_text(root / "db.lck", "");
    const auto summary = sync_temp_databases(nullptr, false, 15, m_paths);
    EXPECT_EQ(summary.upgradable_count, m_world->expected_int("upgradable_count"));
    EXPECT_EQ(database_requests(), 3U);
    EXPECT_FALSE(fs::exists(root / "db.lck"));
}

TEST_F(PrivateRefresh, ConcurrentRunsRefreshOnce) {
    UpgradeSummary results[3];
    std::vector<std::thread> runs;
    for (auto& result : results) {
        // The three runs start together, but only one pacman run may fetch; the others must wait
        // for it rather than start their own.
        runs.emplace_back([this, &result] { result = sync_temp_databases(nullptr, false, 15, m_paths); });
    }
    for (auto& run : runs) {
        run.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result.upgradable_count, m_world->expected_int("upgradable_count"));
    }
    EXPECT_EQ(database_requests(), 3U) << "the waiting runs found the databases fresh";
    EXPECT_EQ(m_log.text(), "");
}

TEST_F(PrivateRefresh, Failures) {
    {
        SCOPED_TRACE("pacman cannot be started");
        // PATH names a directory that does not exist, so neither the wrapper nor the real pacman
        // can be found.
        testing::ScopedEnv empty_path("PATH", (m_dir.path() / "empty").string());
        const auto summary = sync_temp_databases(nullptr, false, 15, m_paths);
        // Failure shows as an absent download size, together with a log message.
        EXPECT_FALSE(summary.download_size_mib);
        EXPECT_NE(m_log.text().find("] Failed to spawn pacman: "), std::string::npos) << m_log.text();
    }
    {
        SCOPED_TRACE("the local link points nowhere");
        auto paths = m_paths;
        paths.sync_dir = m_dir.path() / "other" / "dunefold" / "sync";
        fs::create_directories(*paths.sync_dir);
        // A dangling local link in the private root must make the run fail with the cache
        // directory message.
        fs::create_symlink(m_dir.path() / "nowhere", m_dir.path() / "other" / "dunefold" / "local");
        const auto summary = sync_temp_databases(nullptr, false, 15, paths);
        EXPECT_FALSE(summary.download_size_mib);
        EXPECT_NE(m_log.text().find("] Failed to create cache directory\n"), std::string::npos) << m_log.text();
    }
    {
        SCOPED_TRACE("no cache directory");
        auto paths = m_paths;
        paths.sync_dir.reset();
        // With no sync directory at all, the run gives up without a download size.
        EXPECT_FALSE(sync_temp_databases(nullptr, false, 15, paths).download_size_mib);
    }
}

}  // namespace
}  // namespace dunefold::pacman

namespace dunefold::pacman {
namespace {

// Under sudo the private root lies in the invoking user's home but root runs
// the refresh: everything made there must belong to that user, or the user's
// own runs could never refresh it again.
TEST_F(PrivateRefresh, UnderSudoTheUserOwnsThePrivateRoot) {
    // Giving files to another uid needs root, so the test is skipped otherwise.
    DUNEFOLD_REQUIRE_ROOT_OR_SKIP("files are given to another user");
    const util::Owner user{54321, 54322};
    m_paths.owner = user;
    const auto summary = sync_temp_databases(nullptr, false, 15, m_paths);
    EXPECT_EQ(summary.upgradable_count, m_world->expected_int("upgradable_count"));
    const auto root = m_dir.path() / "cache";
    // The list includes the cache directory above the private root, which this run created, along
    // with the lock file, the local link and everything under sync.
    std::vector<fs::path> made = {root, root / "dunefold", root / "dunefold" / "local",
                                  root / "dunefold" / "dunefold.lock"};
    for (const auto& entry : fs::recursive_directory_iterator(root / "dunefold" / "sync")) {
        made.push_back(entry.path());
    }
    made.push_back(root / "dunefold" / "sync");
    // Eight or more paths means sync held at least three entries, so its contents were checked
    // too.
    EXPECT_GE(made.size(), 8U);
    for (const auto& path : made) {
        SCOPED_TRACE(path.string());
        struct stat st {};
        // lstat inspects the local link itself, not the system database it points to.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, user.uid);
        EXPECT_EQ(st.st_gid, user.gid);
    }
}

}  // namespace
}  // namespace dunefold::pacman
