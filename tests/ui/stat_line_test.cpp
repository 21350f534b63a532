/*
 * Checks how stat_line joins a statistic's label, glyph and value with their colours. It also
 * checks how per-statistic overrides and the status colours of mirror health and disk apply, and
 * how labels are chosen and aligned. Expected bytes are built with sgr, fg and bold, so each case
 * reads as coloured parts.
 */
#include "ui/stat_line.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dunefold::ui {
namespace {

using config::StatKind;

std::string sgr(const std::string& params) { return "\x1b[" + params + "m"; }
// fg resets only the foreground colour (39), while bold closes with a full reset (0).
std::string fg(int index, const std::string& text) {
    return sgr("38;5;" + std::to_string(index)) + text + sgr("39");
}
std::string bold(int index, const std::string& text) {
    return sgr("38;5;" + std::to_string(index)) + sgr("1") + text + sgr("0");
}

pacman::Stats sample_stats() {
    pacman::Stats stats;
    stats.installed_count = 1234;
    stats.mirror_url = "https://mirror.example.org/arch";
    stats.mirror_sync_age_hours = 1.5;
    stats.disk_used_bytes = 20ULL << 30;
    stats.disk_total_bytes = 100ULL << 30;
    return stats;
}

TEST(StatLine, LabelGlyphAndValueWithTheirColours) {
    config::Config config;
    config.display.glyph.color = "red";
    config.display.colors.stat = "#FF8000";
    // The default label colour is palette index 11. The hex value #FF8000 becomes a true-colour
    // sequence with 255, 128 and 0, and the glyph ": " takes the glyph colour.
    EXPECT_EQ(stat_line(StatKind::Installed, 0, 0, config, sample_stats()),
              bold(11, "Installed") + fg(1, ": ") + sgr("38;2;255;128;0") + "1234" + sgr("39"));
}

TEST(StatLine, UncolouredPartsAreWrittenPlain) {
    config::Config config;
    config.display.colors.label = "none";
    // The label stays bold; the absent value is a dash.
    EXPECT_EQ(stat_line(StatKind::DownloadSize, 0, 0, config, sample_stats()),
              sgr("1") + "Download Size" + sgr("0") + ": -");
}

TEST(StatLine, PerStatisticOverrides) {
    struct Case {
        const char* name;
        config::StatColorOverride override_entry;
        std::string expected;
    };
    const Case cases[] = {
        {"label only keeps the global value colour", {"bright_blue", std::nullopt},
         bold(12, "Installed") + ": " + fg(6, "1234")},
        {"value only keeps the global label colour", {std::nullopt, "green"},
         bold(11, "Installed") + ": " + fg(2, "1234")},
        {"a present override naming no colour gives no colour", {"none", "nonsense"},
         sgr("1") + "Installed" + sgr("0") + ": 1234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config::Config config;
        config.display.colors.stat = "cyan";
        config.display.colors.overrides["installed"] = c.override_entry;
        // An override for another statistic must leave this one untouched.
        config.display.colors.overrides["upgradable"] = {"red", "red"};  // another statistic's table
        EXPECT_EQ(stat_line(StatKind::Installed, 0, 0, config, sample_stats()), c.expected);
    }
}

TEST(StatLine, MirrorHealthColoursOnlyTheStatusWord) {
    pacman::Stats ok = sample_stats();
    pacman::Stats unchecked = sample_stats();
    unchecked.mirror_sync_age_hours.reset();
    pacman::Stats no_mirror;

    struct Case {
        const char* name;
        const pacman::Stats* stats;
        std::optional<std::string> override_stat;
        std::string expected_value;
    };
    // The status word takes index 10 for OK and 9 for Err, whatever the global value colour. An
    // override of "none" keeps those colours, while a real colour replaces them.
    const Case cases[] = {
        {"fresh mirror", &ok, std::nullopt, fg(10, "OK") + " (last sync 1.5 hours)"},
        {"unchecked mirror", &unchecked, std::nullopt, fg(9, "Err") + " - could not check sync status"},
        {"no mirror", &no_mirror, std::nullopt, fg(9, "Err") + " - no mirror found"},
        {"override naming no colour", &ok, "none", fg(10, "OK") + " (last sync 1.5 hours)"},
        {"override with a colour", &no_mirror, "magenta", fg(5, "Err") + " - no mirror found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config::Config config;
        config.display.colors.stat = "cyan";  // never used for this statistic
        if (c.override_stat) {
            config.display.colors.overrides["mirror_health"] = {std::nullopt, c.override_stat};
        }
        EXPECT_EQ(stat_line(StatKind::MirrorHealth, 0, 0, config, *c.stats),
                  bold(11, "Mirror Health") + ": " + c.expected_value);
    }
}

TEST(StatLine, DiskPercentageColouredByThreshold) {
    constexpr std::uint64_t gib = 1ULL << 30;
    struct Case {
        std::uint64_t used_tenths_of_percent;  // of a 100 GiB disk
        std::optional<std::string> override_stat;
        std::string expected_value;
    };
    // The threshold is taken on the exact share, not the shown percentage. 69.9% still shows (70%)
    // but keeps index 10, 70.0% through 90.0% take 11, and 90.4% takes 9 though it also reads
    // (90%).
    const Case cases[] = {
        {699, std::nullopt, "69.90 GiB / 100.00 GiB " + fg(10, "(70%)")},
        {700, std::nullopt, "70.00 GiB / 100.00 GiB " + fg(11, "(70%)")},
        {900, std::nullopt, "90.00 GiB / 100.00 GiB " + fg(11, "(90%)")},
        {904, std::nullopt, "90.40 GiB / 100.00 GiB " + fg(9, "(90%)")},
        {904, "none", "90.40 GiB / 100.00 GiB " + fg(9, "(90%)")},
        {904, "blue", "90.40 GiB / 100.00 GiB " + fg(4, "(90%)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected_value);
        config::Config config;
        config.display.colors.stat = "cyan";
        if (c.override_stat) {
            config.display.colors.overrides["disk"] = {std::nullopt, c.override_stat};
        }
        pacman::Stats stats;
        // Used bytes are tenths of a percent of the 100 GiB disk, so 699 gives 69.9 GiB.
        stats.disk_used_bytes = c.used_tenths_of_percent * gib / 10;
        stats.disk_total_bytes = 100 * gib;
        EXPECT_EQ(stat_line(StatKind::Disk, 0, 0, config, stats), bold(11, "Disk (/)") + ": " + c.expected_value);
    }

    config::Config config;
    config.display.colors.stat = "cyan";
    // Without disk figures the value is a dash with no colour.
    EXPECT_EQ(stat_line(StatKind::Disk, 0, 0, config, pacman::Stats{}), bold(11, "Disk (/)") + ": -");
}

TEST(StatLine, LabelsComeFromTheConfigurationOrTheDefaults) {
    config::Config config;
    config.disk.path = "/home";
    EXPECT_EQ(stat_label(StatKind::Disk, config), "Disk (/home)");
    EXPECT_EQ(stat_label(StatKind::LastUpdate, config), "Last System Update");
    EXPECT_EQ(stat_label(StatKind::CacheSize, config), "Package Cache");
    config.display.labels["disk"] = "Root";
    config.display.labels["installed"] = "";
    // Label keys are matched exactly, so the capitalised key is ignored, while an empty label is
    // used as given.
    config.display.labels["Installed"] = "ignored";
    EXPECT_EQ(stat_label(StatKind::Disk, config), "Root");
    EXPECT_EQ(stat_label(StatKind::Installed, config), "");
}

TEST(StatLine, AlignmentPadsLabelsToTheLongestOfTheList) {
    const std::vector<config::StatEntry> entries = {
        config::Statistic{StatKind::Installed}, config::BlankLine{}, config::Statistic{StatKind::LastUpdate}};
    config::Config config;
    EXPECT_EQ(label_width(entries, config), 0u);
    config.display.glyph.align = true;
    // With alignment on, the width is the longest label, "Last System Update" at 18 characters.
    // Blank lines add nothing, and a list of only blank lines gives 0.
    EXPECT_EQ(label_width(entries, config), 18u);
    EXPECT_EQ(label_width({config::BlankLine{}}, config), 0u);
    config.display.labels["installed"] = "Pakete installiert (gesamt)";  // 27 characters
    EXPECT_EQ(label_width(entries, config), 27u);
    config.display.labels["installed"] = "Größe";  // counted in characters, not bytes
    // "Größe" is 5 characters but 7 bytes, so the width stays 18.
    EXPECT_EQ(label_width(entries, config), 18u);

    // Shorter labels are padded with spaces to the width; longer ones are left whole.
    EXPECT_EQ(aligned_label(StatKind::Installed, 7, config), "Größe  ");
    EXPECT_EQ(aligned_label(StatKind::LastUpdate, 7, config), "Last System Update");

    const pacman::Stats stats = sample_stats();
    // The third argument puts that many spaces in front of the line.
    EXPECT_EQ(stat_line(StatKind::Installed, 7, 2, config, stats), "  " + bold(11, "Größe  ") + ": 1234");
    // The width counts visible characters without escapes: 7 for the padded label, 2 for ": " and
    // 4 for 1234 give 13. The disk line is 10 for "Disk (/): " plus 28 for its value, 38 in all.
    EXPECT_EQ(stat_line_width(StatKind::Installed, 7, config, stats), 13u);
    EXPECT_EQ(stat_line_width(StatKind::DownloadSize, 0, config, stats), 16u);  // "Download Size: -"
    EXPECT_EQ(stat_line_width(StatKind::Disk, 0, config, stats), 38u);
}

}  // namespace
}  // namespace dunefold::ui
