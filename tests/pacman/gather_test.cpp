/*
 * Checks gather_stats, which collects only the statistics named by the entry list and reports each
 * step's timing, or SKIP, on standard error. The tests capture that stderr, turn each elapsed time
 * into "{elapsed}" with timing_pattern, and compare the lines in order, together with the returned
 * Stats fields. Sources such as the database directory, pacman log, package cache and mirrorlist
 * come from StatsSources. The mirror's sync age comes from a LocalHttpServer, and the
 * RecordingSpinner shows when that check announced itself.
 */
#include "pacman/gather.hpp"

#include "local_http_server.hpp"
#include "pacman/local_stats.hpp"
#include "pacman/pty_process.hpp"
#include "recording_spinner.hpp"
#include "test_env.hpp"
#include "world_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

namespace dunefold::pacman {
namespace {

namespace fs = std::filesystem;
using config::StatEntry;
using config::StatKind;

// getline drops each line feed, so a text ending in one adds no empty line; only a blank last line
// shows up as an empty element.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// "Label: 12.3ms" becomes "Label: {elapsed}".
std::vector<std::string> timing_pattern(const std::string& debug) {
    // Only a number with a unit at the very end is replaced: "TOTAL: 12.3ms" becomes "TOTAL:
    // {elapsed}", while "Disk usage: SKIP" stays as it is.
    static const std::regex k_elapsed(": [0-9]+(\\.[0-9]+)?(s|ms|\u00b5s|ns)$");
    std::vector<std::string> out;
    for (const auto& line : lines_of(debug)) {
        out.push_back(std::regex_replace(line, k_elapsed, ": {elapsed}"));
    }
    return out;
}

// Wraps each kind in config::Statistic so the list holds real statistics, unlike the titles and
// blank lines used elsewhere.
std::vector<StatEntry> entries(std::initializer_list<StatKind> kinds) {
    std::vector<StatEntry> out;
    for (const auto kind : kinds) {
        out.emplace_back(config::Statistic{kind});
    }
    return out;
}

TEST(GatherStats, NoStatisticsOnlyTheVersion) {
    // None of these entries is a statistic, so every step except the pacman version is skipped.
    const std::vector<StatEntry> list = {config::NamedTitle{"header"}, config::BlankLine{},
                                         config::PaletteRow{config::PaletteRowKind::Dark}, config::LegacyTitle{}};
    ::testing::internal::CaptureStderr();
    const Stats stats = gather_stats(list, true, true, config::Config{}, nullptr);
    const std::string debug = ::testing::internal::GetCapturedStderr();
    // Skipped steps keep their own line, marked SKIP; the final empty element stands for a blank
    // line that ends the debug output.
    EXPECT_EQ(timing_pattern(debug),
              (std::vector<std::string>{"Upgrade sizes: SKIP", "Orphaned packages: SKIP", "Mirror URL: SKIP",
                                        "Mirror sync age: SKIP", "Disk usage: SKIP", "Pacman version: {elapsed}",
                                        "TOTAL: {elapsed}", ""}))
        << debug;
    EXPECT_EQ(stats.installed_count, 0U);
    EXPECT_EQ(stats.upgradable_count, 0U);
    EXPECT_FALSE(stats.last_update_secs || stats.download_size_mib || stats.installed_size_mib ||
                 stats.net_upgrade_size_mib || stats.orphan_count || stats.orphan_size_mib || stats.cache_size_mib ||
                 stats.disk_used_bytes || stats.disk_total_bytes || stats.mirror_url || stats.mirror_sync_age_hours);
    EXPECT_TRUE(stats.pacman_version);
}

// Every statistic from the test world's files, the system's databases being
// the mirror's newer copies, and a mirror on 127.0.0.1 whose last sync was
// 36 hours ago.
TEST(GatherStats, EveryStatisticInTheWorld) {
    const testing::World* world = testing::World::get();
    ASSERT_NE(world, nullptr);
    testing::TempDir dir;
    testing::CapturedLog log;
    // The mirror's lastsync is set to exactly 36 hours before now, in Unix seconds.
    const auto lastsync = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count() -
                          36 * 3600;
    testing::LocalHttpServer mirror(
        [&](const std::string&) { return testing::HttpReply{200, "OK", std::to_string(lastsync) + "\n"}; });
    // The first Server line is commented out and must be ignored; the URL expected later is only
    // the part before "/$repo".
    testing::write_text(dir.path() / "mirrorlist", "#Server = http://old/$repo\nServer = " + mirror.url() +
                                                       "/$repo/os/$arch\n");
    testing::make_db_dir(dir.path() / "db", *world, world->mirror_repo("core"), world->mirror_repo("extra"),
                         world->mirror_repo("multilib"));
    StatsSources sources;
    sources.pacman_db_dir = (dir.path() / "db").string();
    // The log and the cache come from the world's root, while the databases are the mirror's newer
    // copies built above.
    sources.pacman_log = world->root() / "var/log/pacman.log";
    sources.package_cache = world->root() / "var/cache/pacman/pkg";
    sources.mirrorlist = dir.path() / "mirrorlist";
    config::Config config;
    config.disk.path = dir.path().string();
    testing::RecordingSpinner spinner;

    const auto all = entries({StatKind::Installed, StatKind::Upgradable, StatKind::LastUpdate, StatKind::DownloadSize,
                              StatKind::InstalledSize, StatKind::NetUpgradeSize, StatKind::OrphanedPackages,
                              StatKind::CacheSize, StatKind::MirrorUrl, StatKind::MirrorHealth, StatKind::Disk});
    ::testing::internal::CaptureStderr();
    // The spinner is passed so the test can see the mirror check announce itself.
    const Stats stats = gather_stats(all, true, false, config, &spinner, sources);
    const std::string debug = ::testing::internal::GetCapturedStderr();
    // now is taken after the run, so the last update age is allowed 2 seconds of slack.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();

    // The mirror sync age line comes after every other step and just before TOTAL.
    EXPECT_EQ(timing_pattern(debug),
              (std::vector<std::string>{"Upgrade sizes + count: {elapsed}", "Orphaned packages: {elapsed}",
                                        "Mirror URL: {elapsed}", "Installed count: {elapsed}",
                                        "Last update time: {elapsed}", "Cache size: {elapsed}", "Disk usage: {elapsed}",
                                        "Pacman version: {elapsed}", "Mirror sync age: {elapsed}", "TOTAL: {elapsed}",
                                        ""}))
        << debug;
    constexpr double k_mib = 1048576.0;
    EXPECT_EQ(stats.upgradable_count, world->expected_int("upgradable_count"));
    EXPECT_EQ(stats.download_size_mib, static_cast<double>(world->expected_int("download_bytes")) / k_mib);
    EXPECT_EQ(stats.installed_size_mib, static_cast<double>(world->expected_int("installed_bytes")) / k_mib);
    EXPECT_EQ(stats.net_upgrade_size_mib, static_cast<double>(world->expected_int("net_bytes")) / k_mib);
    EXPECT_EQ(stats.orphan_count, world->expected_int("orphan_count"));
    EXPECT_EQ(stats.orphan_size_mib, static_cast<double>(world->expected_int("orphan_bytes")) / k_mib);
    EXPECT_EQ(stats.cache_size_mib, static_cast<double>(world->expected_int("cache_bytes")) / k_mib);
    ASSERT_TRUE(stats.last_update_secs);
    EXPECT_NEAR(static_cast<double>(*stats.last_update_secs),
                static_cast<double>(now - world->expected_int("last_update_epoch")), 2.0);
    EXPECT_EQ(stats.mirror_url, mirror.url());
    ASSERT_TRUE(stats.mirror_sync_age_hours);
    EXPECT_NEAR(*stats.mirror_sync_age_hours, 36.0, 0.01);
    // An age of 36 hours is shown with one decimal as "OK (last sync 36.0 hours)".
    EXPECT_EQ(mirror_health_text(stats.mirror_url, stats.mirror_sync_age_hours), "OK (last sync 36.0 hours)");
    // Only the total is compared exactly; the used bytes of a live file system can change between
    // the two readings.
    const auto usage = disk_usage(dir.path().string());
    ASSERT_TRUE(usage && stats.disk_total_bytes && stats.disk_used_bytes);
    EXPECT_EQ(*stats.disk_total_bytes, usage->total_bytes);
    // The installed count is checked against the line count of pacman -Q on the machine running
    // the test.
    const auto pacman_q = run_captured({"pacman", "-Q"});
    EXPECT_EQ(stats.installed_count, count_output_lines(pacman_q.value_or("")));
    EXPECT_TRUE(stats.pacman_version);
    EXPECT_EQ(spinner.messages(), std::vector<std::string>{"Checking mirror last sync"});
    EXPECT_EQ(log.text(), "");
}

TEST(GatherStats, MirrorSteps) {
    testing::TempDir dir;
    testing::CapturedLog log;
    // The mirror answers a lastsync of 0, so any case that asks gets an age back.
    testing::LocalHttpServer mirror([](const std::string&) { return testing::HttpReply{200, "OK", "0"}; });
    testing::write_text(dir.path() / "mirrorlist", "Server = " + mirror.url() + "/$repo/os/$arch\n");
    struct Case {
        const char* name;
        StatKind kind;
        bool mirrorlist;
        bool url;
        bool age;
        const char* skip_line;  // or ""
        int requests;
    };
    const Case cases[] = {
        {"health alone still reads the URL", StatKind::MirrorHealth, true, true, true, "", 1},
        {"URL alone starts no worker", StatKind::MirrorUrl, true, true, false, "Mirror sync age: SKIP", 0},
        {"health without a mirrorlist asks nobody", StatKind::MirrorHealth, false, false, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatsSources sources;
        sources.mirrorlist = c.mirrorlist ? dir.path() / "mirrorlist" : dir.path() / "missing";
        // One server serves all cases, so requests are counted as the difference from before each
        // case.
        const int before = mirror.requests();
        testing::RecordingSpinner spinner;
        ::testing::internal::CaptureStderr();
        const Stats stats = gather_stats(entries({c.kind}), true, true, config::Config{}, &spinner, sources);
        const auto debug = timing_pattern(::testing::internal::GetCapturedStderr());
        EXPECT_EQ(stats.mirror_url.has_value(), c.url);
        EXPECT_EQ(stats.mirror_sync_age_hours.has_value(), c.age);
        EXPECT_EQ(mirror.requests() - before, c.requests);
        // The MirrorHealth step times its worker and uses the spinner even when no mirrorlist
        // gives a URL, as the third case shows.
        const bool worker = c.kind == StatKind::MirrorHealth;
        EXPECT_EQ(std::count(debug.begin(), debug.end(), "Mirror sync age: {elapsed}"), worker ? 1 : 0);
        EXPECT_EQ(spinner.messages().size(), worker ? 1U : 0U);
        // An empty skip_line means there is no SKIP line to look for.
        if (*c.skip_line != '\0') {
            EXPECT_EQ(std::count(debug.begin(), debug.end(), c.skip_line), 1);
        }
    }
    // With neither a URL nor an age, the health text is an error.
    EXPECT_EQ(mirror_health_text(std::nullopt, std::nullopt), "Err - no mirror found");
}

}  // namespace
}  // namespace dunefold::pacman
