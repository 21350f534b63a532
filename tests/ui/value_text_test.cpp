/*
 * Checks the text forms of values: sizes in MiB with two decimals, ages by their largest unit,
 * orphan counts, and disk usage in GiB with a percentage. It also checks that stat_value_text
 * picks the right one for each statistic kind.
 */
#include "ui/stat_line.hpp"
#include "ui/value_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace dunefold::ui {
namespace {

using config::StatKind;

TEST(ValueText, SizesKeepTwoDecimalsRoundedHalfToEven) {
    struct Case {
        double mib;
        const char* expected;
    };
    // Rounding works on the stored binary value with ties going to even. So 123.456 gives 123.46,
    // and an exact tie such as 0.375 rounds to 0.38.
    const Case cases[] = {
        {0.0, "0.00 MiB"},
        {1.0, "1.00 MiB"},
        {123.456, "123.46 MiB"},
        {-12.345, "-12.35 MiB"},  // the double just below -12.345 is -12.3450000000000006
        {0.125, "0.12 MiB"},      // exactly representable: ties go to even
        {0.375, "0.38 MiB"},
        {2.675, "2.67 MiB"},      // stored as 2.67499999...
        {1048576.5, "1048576.50 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mib);
        EXPECT_EQ(mib_text(c.mib), c.expected);
    }
}

TEST(ValueText, AgesAreTruncatedToTheirLargestUnit) {
    struct Case {
        std::uint64_t seconds;
        const char* expected;
    };
    // Below a minute the unit is seconds, below an hour minutes, below a day hours, and after that
    // days with hours. The remainder is dropped and a count of one takes the singular. 200000 is 2
    // days and 27200 seconds, so 7 hours.
    const Case cases[] = {
        {0, "0 seconds"},         {1, "1 second"},          {59, "59 seconds"},     {60, "1 minute"},
        {119, "1 minute"},        {120, "2 minutes"},       {3599, "59 minutes"},   {3600, "1 hour"},
        {7199, "1 hour"},         {7200, "2 hours"},        {86399, "23 hours"},    {86400, "1 day 0 hours"},
        {90000, "1 day 1 hour"},  {200000, "2 days 7 hours"}, {172800 + 7200, "2 days 2 hours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(age_text(c.seconds), c.expected);
    }
}

TEST(ValueText, OrphanTextShowsTheSizeOnlyWithOrphans) {
    // The size follows only when there are orphans and the size is known.
    EXPECT_EQ(orphan_text(0, 12.5), "0");
    EXPECT_EQ(orphan_text(0, std::nullopt), "0");
    EXPECT_EQ(orphan_text(3, 12.5), "3 (12.50 MiB)");
    EXPECT_EQ(orphan_text(3, std::nullopt), "3");
}

TEST(ValueText, DiskUsageInGibWithRoundedPercentage) {
    constexpr std::uint64_t gib = 1ULL << 30;
    struct Case {
        std::uint64_t used;
        std::uint64_t total;
        const char* sizes;
        const char* percent;
    };
    // A zero total reads 0%, and 69.9 rounds up to 70.
    const Case cases[] = {
        {20 * gib, 100 * gib, "20.00 GiB / 100.00 GiB ", "(20%)"},
        {0, 0, "0.00 GiB / 0.00 GiB ", "(0%)"},
        {gib / 2, 4 * gib, "0.50 GiB / 4.00 GiB ", "(12%)"},  // 12.5 rounds to even
        {904 * gib / 10, 100 * gib, "90.40 GiB / 100.00 GiB ", "(90%)"},
        {699 * gib / 10, 100 * gib, "69.90 GiB / 100.00 GiB ", "(70%)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizes);
        const DiskUsage usage = disk_usage(c.used, c.total);
        EXPECT_EQ(usage.sizes, c.sizes);
        EXPECT_EQ(usage.percent, c.percent);
    }
}

TEST(ValueText, StatValueTextsFromTheStatsRecord) {
    pacman::Stats stats;
    stats.installed_count = 1234;
    stats.upgradable_count = 0;
    stats.last_update_secs = 7200;
    stats.download_size_mib = 0.0;
    stats.net_upgrade_size_mib = -3.5;
    stats.orphan_count = 2;
    stats.orphan_size_mib = 1.005;
    stats.mirror_url = "https://mirror.example.org/arch";
    stats.mirror_sync_age_hours = 1.25;
    stats.disk_used_bytes = 20ULL << 30;
    stats.disk_total_bytes = 100ULL << 30;

    struct Case {
        StatKind kind;
        std::optional<std::string> expected;
    };
    // Mirror health shows the sync age with one decimal: 1.25 is an exact tie and becomes 1.2.
    // Unset fields give no text.
    const Case cases[] = {
        {StatKind::Installed, "1234"},
        {StatKind::Upgradable, "0"},
        {StatKind::LastUpdate, "2 hours"},
        {StatKind::DownloadSize, "0.00 MiB"},
        {StatKind::InstalledSize, std::nullopt},
        {StatKind::NetUpgradeSize, "-3.50 MiB"},
        {StatKind::OrphanedPackages, "2 (1.00 MiB)"},  // 1.005 is stored below the tie
        {StatKind::CacheSize, std::nullopt},
        {StatKind::MirrorUrl, "https://mirror.example.org/arch"},
        {StatKind::MirrorHealth, "OK (last sync 1.2 hours)"},
        {StatKind::Disk, "20.00 GiB / 100.00 GiB (20%)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(config::stat_key(c.kind)));
        EXPECT_EQ(stat_value_text(c.kind, stats), c.expected);
    }

    const pacman::Stats empty;
    EXPECT_EQ(stat_value_text(StatKind::LastUpdate, empty), std::nullopt);
    EXPECT_EQ(stat_value_text(StatKind::OrphanedPackages, empty), std::nullopt);
    EXPECT_EQ(stat_value_text(StatKind::MirrorUrl, empty), std::nullopt);
    // Mirror health always has text: an absent mirror reads as Err.
    EXPECT_EQ(stat_value_text(StatKind::MirrorHealth, empty), "Err - no mirror found");
    EXPECT_EQ(stat_value_text(StatKind::Disk, empty), std::nullopt);
}

}  // namespace
}  // namespace dunefold::ui
