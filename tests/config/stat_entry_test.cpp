/*
 * Tests how text becomes a StatEntry: parse_stat_entry maps each string to Statistic, LegacyTitle,
 * NamedTitle, PaletteRow or BlankLine, or to an error message. The tests also cover the stat_key
 * and stat_kind_from_key round trip over every StatKind, and has_statistic. parse_stat_entries
 * turns a whole list into entries, leaving out refused texts and logging one warning for each. The
 * StatEntriesLog fixture points the cache directory at a temporary directory so that warning log
 * can be read back and checked.
 */
#include "config/config.hpp"
#include "config/stat_entry.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace dunefold::config {
namespace {

// error is only compared when entry is absent.
struct EntryCase {
    std::string text;
    std::optional<StatEntry> entry;  // absent: refused
    std::string error;
};

TEST(StatEntry, InterpretsEveryKindOfText) {
    // Matching is exact and case-sensitive, with no trimming. Only the "title." prefix makes a
    // NamedTitle, and everything after that first prefix is the name, so "title.title." gives
    // "title." and "title. " gives " ". An unknown text is echoed verbatim after "unknown stat: ",
    // including an empty one.
    const EntryCase cases[] = {
        {"installed", Statistic{StatKind::Installed}, ""},
        {"net_upgrade_size", Statistic{StatKind::NetUpgradeSize}, ""},
        {"disk", Statistic{StatKind::Disk}, ""},
        {"mirror_health", Statistic{StatKind::MirrorHealth}, ""},
        {"title", LegacyTitle{}, ""},
        {"title.header", NamedTitle{"header"}, ""},
        {"title.a.b", NamedTitle{"a.b"}, ""},
        {"title. ", NamedTitle{" "}, ""},
        {"title.title.", NamedTitle{"title."}, ""},
        {"title.", std::nullopt, "title name cannot be empty"},
        {"colors", PaletteRow{PaletteRowKind::Normal}, ""},
        {"colors_dark", PaletteRow{PaletteRowKind::Dark}, ""},
        {"colors_light", PaletteRow{PaletteRowKind::Light}, ""},
        {"newline", BlankLine{}, ""},
        {"Title", std::nullopt, "unknown stat: Title"},
        {"titles", std::nullopt, "unknown stat: titles"},
        {"title_", std::nullopt, "unknown stat: title_"},
        {" installed", std::nullopt, "unknown stat:  installed"},
        {"installed ", std::nullopt, "unknown stat: installed "},
        {"", std::nullopt, "unknown stat: "},
        {"colours", std::nullopt, "unknown stat: colours"},
        {"INSTALLED", std::nullopt, "unknown stat: INSTALLED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: '" + c.text + "'");
        const auto result = parse_stat_entry(c.text);
        if (c.entry) {
            ASSERT_TRUE(result.ok()) << result.error();
            EXPECT_EQ(result.value(), *c.entry);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

TEST(StatEntry, StatKeysRoundTrip) {
    const char* const keys[] = {"installed",
                                "upgradable",
                                "last_update",
                                "download_size",
                                "installed_size",
                                "net_upgrade_size",
                                "orphaned_packages",
                                "cache_size",
                                "mirror_url",
                                "mirror_health",
                                "disk"};
    // The keys must be listed in StatKind enumerator order, because index i is cast to StatKind.
    // The size check fails if a kind is added without a key here.
    ASSERT_EQ(std::size(keys), k_stat_kind_count);
    for (std::size_t i = 0; i < k_stat_kind_count; ++i) {
        SCOPED_TRACE(keys[i]);
        const auto kind = static_cast<StatKind>(i);
        EXPECT_EQ(stat_key(kind), keys[i]);
        EXPECT_EQ(stat_kind_from_key(keys[i]), kind);
    }
    // Only statistic keys are known, so "title" has no kind and the lookup does not fold case.
    EXPECT_EQ(stat_kind_from_key("title"), std::nullopt);
    EXPECT_EQ(stat_kind_from_key("Disk"), std::nullopt);
}

// Points the warning log at a private cache directory.
class StatEntriesLog : public ::testing::Test {
protected:
    // SUDO_USER is cleared and XDG_CACHE_HOME is set to m_cache, so warnings land in
    // m_cache/dunefold/dunefold.log.
    void SetUp() override {
        m_env.set("SUDO_USER", std::nullopt);
        m_env.set("XDG_CACHE_HOME", m_cache.path().string());
    }

    [[nodiscard]] std::string log_text() const {
        return test::read_file(m_cache / "dunefold" / "dunefold.log");
    }

    // Declared before m_env, so the environment is restored before the temporary directory is
    // removed.
    test::TempDir m_cache;
    test::ScopedEnv m_env;
};

TEST_F(StatEntriesLog, DefaultListInterpretsWithoutWarnings) {
    const auto entries = parse_stat_entries(default_stats());
    // 13 entries: LegacyTitle, the 11 statistics and one PaletteRow. Cache size sits at index 8
    // before disk at 9, which differs from StatKind order.
    ASSERT_EQ(entries.size(), 13u);
    EXPECT_EQ(entries.front(), StatEntry{LegacyTitle{}});
    EXPECT_EQ(entries.back(), StatEntry{PaletteRow{PaletteRowKind::Normal}});
    for (std::size_t i = 0; i < k_stat_kind_count; ++i) {
        EXPECT_TRUE(has_statistic(entries, static_cast<StatKind>(i))) << i;
    }
    EXPECT_EQ(entries[9], StatEntry{Statistic{StatKind::Disk}});
    EXPECT_EQ(entries[8], StatEntry{Statistic{StatKind::CacheSize}});
    EXPECT_EQ(log_text(), "");
}

TEST_F(StatEntriesLog, RefusedTextsAreLoggedAndLeftOut) {
    // Duplicates are kept, so "installed" appears twice. "bogus" and "title." are dropped.
    const auto entries = parse_stat_entries({"installed", "bogus", "title.", "installed", "newline"});
    const std::vector<StatEntry> expected = {Statistic{StatKind::Installed}, Statistic{StatKind::Installed},
                                             BlankLine{}};
    EXPECT_EQ(entries, expected);

    const std::string log = log_text();
    // Each warning line ends with "] WARN: " followed by the same message parse_stat_entry
    // returns, and the lines appear in input order.
    const auto first = log.find("] WARN: unknown stat: bogus\n");
    const auto second = log.find("] WARN: title name cannot be empty\n");
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_LT(first, second);
    // Exactly two lines, one per refused text and nothing else.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

TEST_F(StatEntriesLog, EmptyListGivesNothing) {
    EXPECT_TRUE(parse_stat_entries({}).empty());
    EXPECT_EQ(log_text(), "");
}

TEST(StatEntry, HasStatisticLooksOnlyAtStatistics) {
    // A NamedTitle whose name is "disk" does not count as the Disk statistic.
    const std::vector<StatEntry> entries = {NamedTitle{"disk"}, Statistic{StatKind::CacheSize}};
    EXPECT_TRUE(has_statistic(entries, StatKind::CacheSize));
    EXPECT_FALSE(has_statistic(entries, StatKind::Disk));
    EXPECT_FALSE(has_statistic({}, StatKind::Installed));
}

}  // namespace
}  // namespace dunefold::config
