/*
 * Checks the libalpm queries for pending upgrades and orphaned packages against the shared test
 * World. Each upgrade test builds a private database directory with make_db_dir from the world,
 * passing one directory each for core, extra and multilib, then compares query_upgrades with the
 * world's expected_int values. A failure shows up in two places: in what the query returns, and as
 * a warning read back through CapturedLog. query_upgrades always returns a summary whose sizes may
 * be empty, while query_orphans returns an empty optional when it fails.
 */
#include "pacman/orphan_query.hpp"
#include "pacman/upgrade_query.hpp"

#include "support/process.hpp"
#include "test_env.hpp"
#include "world_fixture.hpp"

#include <gtest/gtest.h>

namespace dunefold::pacman {
namespace {

using testing::World;

// Bytes per MiB; dividing the world's byte counts by it gives the MiB values the queries are held
// to.
constexpr double k_mib = 1048576.0;

TEST(SummariseUpgrade, NetBelowOneHundredthIsZero) {
    struct Case {
        std::int64_t net;
        double expected;
    };
    // Only the net size is rounded toward zero: 4194 bytes is 0.004 MiB, under one hundredth, so
    // it becomes 0.0 in either sign, while 10486 bytes is about 0.0100002 MiB and -20972 bytes is
    // -0.02 MiB, so both are kept unrounded.
    const Case cases[] = {
        {-4194, 0.0},  // -0.004 MiB
        {4194, 0.0},
        {-20972, -20972 / k_mib},  // -0.02 MiB
        {10486, 10486 / k_mib},    // just above 0.01 MiB
        {0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.net);
        // Only the third of the four fields is set, so nothing but the net size can affect the
        // result.
        const auto summary = summarise_upgrade({0, 0, c.net, 0});
        ASSERT_TRUE(summary.net_upgrade_size_mib);
        EXPECT_EQ(*summary.net_upgrade_size_mib, c.expected);
    }
}

// The world's installed database against the mirror's newer repositories:
// glibc, bash (smaller new version), curl with its new dependency libpsl and
// lib32-glibc; compared with what pacman -Sup says about the same world.
TEST(QueryUpgrades, AgainstTheMirrorsDatabases) {
    const World* world = World::get();
    ASSERT_NE(world, nullptr);
    testing::TempDir dir;
    testing::CapturedLog log;
    // The mirror's three repositories are given in core, extra, multilib order, the same order
    // every call below uses.
    make_db_dir(dir.path() / "db", *world, world->mirror_repo("core"), world->mirror_repo("extra"),
                world->mirror_repo("multilib"));
    const auto summary = query_upgrades((dir.path() / "db").string(), false);
    EXPECT_EQ(summary.upgradable_count, world->expected_int("upgradable_count"));
    ASSERT_TRUE(summary.download_size_mib && summary.installed_size_mib && summary.net_upgrade_size_mib);
    EXPECT_DOUBLE_EQ(*summary.download_size_mib, static_cast<double>(world->expected_int("download_bytes")) / k_mib);
    EXPECT_DOUBLE_EQ(*summary.installed_size_mib, static_cast<double>(world->expected_int("installed_bytes")) / k_mib);
    EXPECT_DOUBLE_EQ(*summary.net_upgrade_size_mib, static_cast<double>(world->expected_int("net_bytes")) / k_mib);
    EXPECT_LT(*summary.net_upgrade_size_mib, 0.0) << "bash's new version is smaller";
    // An empty log shows that a normal run warns about nothing.
    EXPECT_EQ(log.text(), "");
}

// Without multilib's database (a system that has not enabled it) the other
// repositories still count.
TEST(QueryUpgrades, RepositoryWithoutDatabase) {
    const World* world = World::get();
    ASSERT_NE(world, nullptr);
    testing::TempDir dir;
    testing::CapturedLog log;
    // The empty third argument leaves multilib without a database; the query still counts core and
    // extra instead of failing as a whole.
    make_db_dir(dir.path() / "db", *world, world->mirror_repo("core"), world->mirror_repo("extra"), {});
    const auto summary = query_upgrades((dir.path() / "db").string(), false);
    EXPECT_EQ(summary.upgradable_count, world->expected_int("upgradable_count") - 1) << "all but lib32-glibc";
    EXPECT_TRUE(summary.download_size_mib);
    EXPECT_EQ(log.text(), "");
}

TEST(QueryUpgrades, NothingToUpgrade) {
    const World* world = World::get();
    ASSERT_NE(world, nullptr);
    testing::TempDir dir;
    const auto sync = world->system_db() / "sync";
    // The system's own sync databases serve as all three repositories, so every installed version
    // is already the newest and each size is a present 0.0, not a missing value.
    make_db_dir(dir.path() / "db", *world, sync, sync, sync);
    const auto summary = query_upgrades((dir.path() / "db").string(), false);
    EXPECT_EQ(summary.upgradable_count, 0U);
    EXPECT_EQ(summary.download_size_mib, 0.0);
    EXPECT_EQ(summary.installed_size_mib, 0.0);
    EXPECT_EQ(summary.net_upgrade_size_mib, 0.0);
}

// Writes a sync database by hand: one "<name>-<version>/desc" per package.
void write_sync_db(const std::filesystem::path& db, const std::vector<std::pair<std::string, std::string>>& packages) {
    testing::TempDir stage;
    // -C makes bsdtar store each package directory by its relative name, so the archive holds
    // "<name>-<version>/desc" entries; -z compresses it with gzip.
    std::vector<std::string> argv = {"bsdtar", "-czf", db.string(), "-C", stage.path().string()};
    for (const auto& [dir, desc] : packages) {
        testing::write_text(stage.path() / dir / "desc", desc);
        argv.push_back(dir);
    }
    const auto result = test::run_process(argv);
    ASSERT_EQ(result.exit_code, 0) << result.err;
}

std::string desc(const std::string& name, const std::string& version, const std::string& extra) {
    // Sizes are fixed at 1000 compressed and 2000 installed; `extra` comes after the last section,
    // so it must itself be whole sections, each ending in a blank line.
    return "%FILENAME%\n" + name + "-" + version + "-x86_64.pkg.tar.zst\n\n%NAME%\n" + name + "\n\n%VERSION%\n" +
           version + "\n\n%CSIZE%\n1000\n\n%ISIZE%\n2000\n\n%ARCH%\nx86_64\n\n" + extra;
}

// A failed preparation hands back a list whose elements depend on the error;
// run under AddressSanitizer, this shows they are freed the right way.
TEST(QueryUpgrades, PreparationFailures) {
    const World* world = World::get();
    ASSERT_NE(world, nullptr);
    struct Case {
        const char* name;
        std::string core_desc;
        std::string warning;
    };
    const Case cases[] = {
        {"missing dependency", desc("bash", "99-1", "%DEPENDS%\nno-such-library>=2\n\n"),
         "Failed to prepare transaction: could not satisfy dependencies"},
        {"conflict with an installed package", desc("bash", "99-1", "%CONFLICTS%\nvim\n\n"),
         "Failed to prepare transaction: conflicting dependencies"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        testing::CapturedLog log;
        const auto db = dir.path() / "db";
        const auto sync = world->system_db() / "sync";
        // core gets no database here; the hand-written core.db below supplies only bash 99-1,
        // whose extra section makes the transaction fail to prepare.
        make_db_dir(db, *world, {}, sync, sync);
        write_sync_db(db / "sync" / "core.db", {{"bash-99-1", c.core_desc}});
        const auto summary = query_upgrades(db.string(), false);
        EXPECT_EQ(summary.upgradable_count, 0U);
        // A failed preparation gives a zero count and empty sizes, not zero sizes.
        EXPECT_FALSE(summary.download_size_mib || summary.installed_size_mib || summary.net_upgrade_size_mib);
        // Each log line's prefix ends in "] ", so matching from there to the line feed checks the
        // whole warning text.
        EXPECT_NE(log.text().find("] " + c.warning + "\n"), std::string::npos) << log.text();
    }
}

TEST(QueryUpgrades, MissingDatabaseDirectory) {
    testing::TempDir dir;
    testing::CapturedLog log;
    // alpm cannot initialize on a path that does not exist; the query logs this and still returns
    // a summary, with a zero count and no sizes.
    const auto summary = query_upgrades((dir.path() / "nowhere").string(), false);
    EXPECT_EQ(summary.upgradable_count, 0U);
    EXPECT_FALSE(summary.download_size_mib);
    EXPECT_NE(log.text().find("] Failed to initialize alpm: "), std::string::npos) << log.text();
}

// lua and oldlib are orphans; python is a dependency that only vim's optional
// dependencies name, so it is not one; explicit packages never are.
TEST(QueryOrphans, InTheWorld) {
    const World* world = World::get();
    ASSERT_NE(world, nullptr);
    // The flag comes first and the path second here, the reverse of query_upgrades.
    const auto orphans = query_orphans(false, world->system_db().string());
    ASSERT_TRUE(orphans);
    EXPECT_EQ(orphans->count, world->expected_int("orphan_count"));
    EXPECT_DOUBLE_EQ(orphans->size_mib, static_cast<double>(world->expected_int("orphan_bytes")) / k_mib);
    EXPECT_EQ(world->expected("orphan_names"), "lua,oldlib");
}

TEST(QueryOrphans, MissingDatabaseDirectory) {
    testing::TempDir dir;
    testing::CapturedLog log;
    // Unlike query_upgrades, a failure here gives an empty optional.
    EXPECT_EQ(query_orphans(false, (dir.path() / "nowhere").string()), std::nullopt);
    EXPECT_NE(log.text().find("] Failed to init alpm for orphan check: "), std::string::npos) << log.text();
}

}  // namespace
}  // namespace dunefold::pacman
