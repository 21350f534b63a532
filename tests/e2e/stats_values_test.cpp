// `dunefold -d` in the test world, as root and as an unprivileged user, over
// HTTP and HTTPS: every statistic equals what pacman, find and df say about
// the same world, the private databases are refreshed from the mirror, and
// the system's database is never written.

#include "e2e/world_fixture.hpp"
#include "e2e/world_stats.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dunefold::test::world {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t k_lastsync_age = 36 * 3600 + 90;
constexpr uid_t k_unprivileged = 4242;

using StatsValues = WorldTest;

/// Position of the first stderr line starting with `prefix`, or npos.
std::size_t line_position(const std::string& err, const std::string& prefix) {
    if (err.rfind(prefix, 0) == 0) {
        return 0;
    }
    const auto at = err.find("\n" + prefix);
    return at == std::string::npos ? at : at + 1;
}

TEST_F(StatsValues, EveryStatisticMatchesTheWorld) {
    struct Case {
        const char* name;
        bool tls;
        std::optional<uid_t> user;
    };
    const Case cases[] = {
        {"root over HTTP", false, std::nullopt},
        {"root over HTTPS", true, std::nullopt},
        {"unprivileged user over HTTP, through fakeroot", false, k_unprivileged},
    };
    const fs::path binary = world_binary(*m_world);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MirrorOptions mirror_options;
        mirror_options.tls = c.tls;
        mirror_options.lastsync_age_secs = k_lastsync_age;
        MirrorServer mirror(*m_world, mirror_options);
        ASSERT_TRUE(mirror.running());
        const fs::path home = new_home();
        const fs::path pacman_log = m_world->scratch("pacman-" + std::to_string(n++) + ".log");

        RunOptions run;
        run.server_url = mirror.url();
        run.home = home;
        run.config_text = stats_config(k_all_stats, 15);
        run.trust_world_certificate = c.tls;
        run.user = c.user;
        run.setup = k_disk_setup;
        run.pacman_log = pacman_log;

        const std::string db_before = hash_tree(m_world->database());
        const std::int64_t start = unix_now();
        const ProcessResult r = run_in_world(*m_world, run, {binary.string(), "-d"});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

        expect_listing(parse_listing(r.out),
                       expected_listing(*m_world, mirror.url(), home / "df.txt", start));
        EXPECT_EQ(hash_tree(m_world->database()), db_before) << "/var/lib/pacman was written";
        EXPECT_EQ(read_file(home / ".cache/dunefold/dunefold.log"), "") << "no warning expected";

        // One refresh, under fakeroot exactly when not root, of the private root.
        const std::vector<std::string> refreshes = refresh_runs(pacman_log);
        ASSERT_EQ(refreshes.size(), 1u) << read_file(pacman_log);
        const std::string how = c.user ? " fakeroot " : " root ";
        EXPECT_NE(refreshes[0].find(how), std::string::npos) << refreshes[0];
        EXPECT_NE(refreshes[0].find("--dbpath " + home.string() + "/.cache/dunefold"), std::string::npos)
            << refreshes[0];
        EXPECT_NE(refreshes[0].find("--logfile /dev/null"), std::string::npos) << refreshes[0];

        // The mirror served the three databases (the seeded copies are older).
        std::vector<std::string> fetched = mirror.database_requests();
        for (const char* repo : {"core", "extra", "multilib"}) {
            const std::string line = std::string("GET /") + repo + "/os/x86_64/" + repo + ".db 200";
            EXPECT_TRUE(std::find(fetched.begin(), fetched.end(), line) != fetched.end()) << line;
        }
        const std::vector<std::string> all = mirror.requests();
        EXPECT_TRUE(std::find(all.begin(), all.end(), "GET /lastsync 200") != all.end());

        // The private root: a link to the system's installed packages, and
        // databases that belong to the user who ran the program.
        const fs::path root = home / ".cache/dunefold";
        std::error_code ec;
        EXPECT_EQ(fs::read_symlink(root / "local", ec), fs::path("/var/lib/pacman/local")) << ec.message();
        for (const char* repo : {"core.db", "extra.db", "multilib.db"}) {
            struct stat st {};
            ASSERT_EQ(::lstat((root / "sync" / repo).c_str(), &st), 0) << repo;
            EXPECT_EQ(st.st_uid, c.user.value_or(0)) << repo;
        }

        // The steps run in their fixed order.
        const char* steps[] = {"Using cached database (TTL 15min)",
                               "  Database sync: ",
                               "  Stats calculation: ",
                               "Upgrade sizes + count: ",
                               "Orphaned packages: ",
                               "Mirror URL: ",
                               "Installed count: ",
                               "Last update time: ",
                               "Cache size: ",
                               "Disk usage: ",
                               "Pacman version: ",
                               "Mirror sync age: ",
                               "TOTAL: "};
        std::size_t previous = 0;
        for (const char* step : steps) {
            const std::size_t at = line_position(r.err, step);
            ASSERT_NE(at, std::string::npos) << "no debug line " << step << " in:\n" << r.err;
            EXPECT_GE(at, previous) << step << " out of order in:\n" << r.err;
            previous = at;
        }
    }
}

}  // namespace
}  // namespace dunefold::test::world
