/*
 * Computes what the dunefold listing should show in the test world and compares it with what a run
 * printed. stats_config renders a TOML config that picks statistics, points the disk statistic at
 * ~/disk and sets the cache TTL. k_disk_setup mounts and fills that disk and saves df's figures,
 * which expected_listing turns into the disk line next to values read from expected.env.
 * parse_listing splits output into label/value pairs for expect_listing, and further helpers copy
 * the binary, pick refresh lines from a pacman log and give the current time.
 */
#include "e2e/world_stats.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>

namespace dunefold::test::world {

namespace fs = std::filesystem;

// Runs in the world before the command: a 64 MiB tmpfs at $HOME/disk gets 16777216 bytes written,
// and df's used and size in bytes go to df.txt; set -e stops at the first failing step.
const char* const k_disk_setup =
    "set -e; mkdir -p \"$HOME/disk\"; mount -t tmpfs -o size=64m tmpfs \"$HOME/disk\";"
    " head -c 16777216 /dev/zero > \"$HOME/disk/fill\";"
    " df -B1 --output=used,size \"$HOME/disk\" | tail -n 1 > \"$HOME/df.txt\"";

namespace {

// %.*f rounds to the given decimals, e.g. fixed(24.6, 0) gives "25".
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string plural(std::int64_t n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

/// How the listing renders an age in seconds.
std::string age_text(std::int64_t s) {
    // Units are truncated, and above a day leftover hours are added: 129690 s gives 1 day and
    // 43290 s over, so "1 day 12 hours".
    if (s < 60) {
        return plural(s, "second");
    }
    if (s < 3600) {
        return plural(s / 60, "minute");
    }
    if (s < 86400) {
        return plural(s / 3600, "hour");
    }
    return plural(s / 86400, "day") + " " + plural((s % 86400) / 3600, "hour");
}

}  // namespace

// Stats are quoted and comma-joined, {"a", "b"} giving ["a", "b"]; the ": " glyph without
// alignment makes every line "Label: value", the form parse_listing splits.
std::string stats_config(const std::vector<std::string>& stats, unsigned ttl_minutes) {
    std::string list;
    for (const std::string& s : stats) {
        list += (list.empty() ? "\"" : ", \"") + s + "\"";
    }
    return "[display]\nascii = \"NONE\"\nstats = [" + list +
           "]\n\n[display.glyph]\nglyph = \": \"\nalign = false\n\n[disk]\npath = \"~/disk\"\n\n[cache]\nttl_minutes = " +
           std::to_string(ttl_minutes) + "\n";
}

// Splits at the first ": ", so a value may itself contain ": "; lines without it are skipped and a
// repeated label keeps its last value.
std::map<std::string, std::string> parse_listing(const std::string& out) {
    std::map<std::string, std::string> listing;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(": ");
        if (colon != std::string::npos) {
            listing[line.substr(0, colon)] = line.substr(colon + 2);
        }
    }
    return listing;
}

ExpectedListing expected_listing(const World& world, const std::string& mirror_url, const fs::path& df_file,
                                 std::int64_t run_start) {
    const Expected& facts = world.expected();
    ExpectedListing expected;
    auto& v = expected.values;
    v["Installed"] = facts.text("installed_count");
    v["Upgradable"] = facts.text("upgradable_count");
    v["Download Size"] = facts.text("download_size_text");
    v["Installed Size"] = facts.text("installed_size_text");
    v["Net Upgrade Size"] = facts.text("net_upgrade_size_text");
    v["Orphaned Packages"] = facts.text("orphaned_packages_text");
    v["Package Cache"] = facts.text("cache_size_text");
    v["Mirror URL"] = mirror_url;
    // Fits a mirror started with a lastsync age of 36 h 90 s: 129690 / 3600 = 36.025, shown to one
    // decimal as 36.0.
    v["Mirror Health"] = "OK (last sync 36.0 hours)";

    unsigned long long used = 0;
    unsigned long long total = 0;
    // E.g. used 16777216 of 67108864 bytes gives "0.02 GiB / 0.06 GiB (25%)".
    if (std::sscanf(read_file(df_file).c_str(), "%llu %llu", &used, &total) == 2 && total > 0) {
        const double gib = 1024.0 * 1024.0 * 1024.0;
        const double percent = static_cast<double>(used) / static_cast<double>(total) * 100.0;
        v["Disk (~/disk)"] = fixed(static_cast<double>(used) / gib, 2) + " GiB / " +
                             fixed(static_cast<double>(total) / gib, 2) + " GiB (" + fixed(percent, 0) + "%)";
    } else {
        ADD_FAILURE() << "no df figures in " << df_file;
    }

    const std::int64_t started = facts.number("last_update_epoch");
    // Ages at run start and after the run are both accepted, since the run can cross a unit
    // boundary: 3599 s gives "59 minutes", 3601 s gives "1 hour".
    for (const std::int64_t now : {run_start, unix_now()}) {
        expected.last_update_texts.push_back(age_text(now - started));
    }
    return expected;
}

// Every expected label must appear with an equal value; extra labels in the listing are ignored.
void expect_listing(const std::map<std::string, std::string>& listing, const ExpectedListing& expected) {
    for (const auto& [label, value] : expected.values) {
        const auto it = listing.find(label);
        if (it == listing.end()) {
            ADD_FAILURE() << "the listing has no line for " << label;
            continue;
        }
        EXPECT_EQ(it->second, value) << label;
    }
    const auto it = listing.find("Last System Update");
    if (it == listing.end()) {
        ADD_FAILURE() << "the listing has no line for Last System Update";
    } else {
        EXPECT_TRUE(std::find(expected.last_update_texts.begin(), expected.last_update_texts.end(), it->second) !=
                    expected.last_update_texts.end())
            << "Last System Update: " << it->second << ", expected " << expected.last_update_texts.front();
    }
}

// Copied once per World into scratch, with directory and file both 0755 so an unprivileged uid can
// run it; later calls reuse the copy.
fs::path world_binary(const World& world) {
    const fs::path copy = world.scratch("bin/dunefold");
    if (!fs::exists(copy)) {
        fs::create_directories(copy.parent_path());
        fs::permissions(copy.parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(DUNEFOLD_BINARY, copy);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    return copy;
}

// A pacman log line counts as a refresh when it contains " -Sy".
std::vector<std::string> refresh_runs(const fs::path& log) {
    std::vector<std::string> runs;
    for (const std::string& line : read_lines(log)) {
        if (line.find(" -Sy") != std::string::npos) {
            runs.push_back(line);
        }
    }
    return runs;
}

// Matches the prefix at the very start or right after any '\n'.
bool has_line_starting(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0 || text.find("\n" + prefix) != std::string::npos;
}

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace dunefold::test::world
