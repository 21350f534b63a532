#pragma once

#include "e2e/world_fixture.hpp"
#include "support/ci.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

/// Running `dunefold -d` in the test world and reading its plain listing.
namespace dunefold::test::world {

/// Every statistic, in the order the listing shows them.
inline const std::vector<std::string> k_all_stats = {
    "installed",        "upgradable",        "last_update", "download_size", "installed_size", "net_upgrade_size",
    "orphaned_packages", "cache_size",       "disk",        "mirror_url",    "mirror_health",
};

/// A configuration showing `stats` without a logo, the disk statistic for
/// "~/disk" and the given freshness period.
std::string stats_config(const std::vector<std::string>& stats, unsigned ttl_minutes);

/// Setup text for run-in-world: a 64 MiB tmpfs at $HOME/disk holding 16 MiB,
/// and what df says about it in $HOME/df.txt ("USED SIZE" in bytes).
extern const char* const k_disk_setup;

/// The label and value of every "Label: value" line of a plain listing.
std::map<std::string, std::string> parse_listing(const std::string& out);

/// The world's facts as the listing should show them, label to value. The
/// last update is a list of acceptable texts (the clock moves during a run).
struct ExpectedListing {
    std::map<std::string, std::string> values;
    std::vector<std::string> last_update_texts;
};

/// What the listing of a run with refreshed private databases should say.
/// `df_file` holds df's "USED SIZE" for the disk; `run_start` is the Unix
/// time taken before the run.
ExpectedListing expected_listing(const World& world, const std::string& mirror_url,
                                 const std::filesystem::path& df_file, std::int64_t run_start);

/// Checks every statistic of `listing` against `expected`.
void expect_listing(const std::map<std::string, std::string>& listing, const ExpectedListing& expected);

/// The program copied into the world's directory, so any user can run it.
std::filesystem::path world_binary(const World& world);

/// Lines of `log` (a --pacman-log file) that start a database refresh.
std::vector<std::string> refresh_runs(const std::filesystem::path& log);

/// The current Unix time in seconds.
std::int64_t unix_now();

/// Whether `text` holds a line that begins with `prefix`.
bool has_line_starting(const std::string& text, const std::string& prefix);

/// A test with a fresh copy of the world; skipped outside CI (failed in CI)
/// when mount namespaces are not available.
class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        DUNEFOLD_REQUIRE_MOUNT_NAMESPACE_OR_SKIP("dunefold runs in a private mount namespace over the test world");
        m_world = World::create();
        ASSERT_TRUE(m_world);
    }

    /// A new empty home directory for one or more runs.
    std::filesystem::path new_home() {
        const std::filesystem::path home = m_world->scratch("home-" + std::to_string(m_homes++));
        std::filesystem::create_directories(home);
        return home;
    }

    std::unique_ptr<World> m_world;

private:
    int m_homes = 0;
};

}  // namespace dunefold::test::world
