/*
 * Checks the last-update helpers: last_full_upgrade_stamp finds, in pacman log text, the stamp of
 * the latest full system upgrade that a transaction completion followed. seconds_since_stamp turns
 * such a stamp, with its ±HHMM offset, into whole seconds before a given now.
 * read_last_update_secs combines them on a log file. parse_rfc3339 turns the colon-offset RFC 3339
 * form into a duration since the Unix epoch.
 */
#include "pacman/last_update.hpp"

#include "test_env.hpp"

#include <gtest/gtest.h>

namespace dunefold::pacman {
namespace {

using std::chrono::system_clock;

TEST(LastFullUpgradeStamp, ScansTheLog) {
    struct Case {
        const char* name;
        std::string log;
        std::optional<std::string> expected;
    };
    // The stamp is the one in brackets on the starting line; a start with no later completion does
    // not count, but a completion from any other transaction does, and a completion before every
    // start counts for nothing.
    const Case cases[] = {
        {"completed", "[2026-12-01T10:00:00+0100] [PACMAN] starting full system upgrade\n"
                      "[2026-12-01T10:00:05+0100] [ALPM] upgraded x (1-1 -> 1-2)\n"
                      "[2026-12-01T10:00:06+0100] [ALPM] transaction completed\n",
         "2026-12-01T10:00:00+0100"},
        {"interrupted after a completed one",
         "[2026-12-01T10:00:00+0100] [PACMAN] starting full system upgrade\n"
         "[2026-12-01T10:00:06+0100] [ALPM] transaction completed\n"
         "[2026-12-05T10:00:00+0100] [PACMAN] starting full system upgrade\n"
         "[2026-12-05T10:00:02+0100] [ALPM] transaction started\n",
         "2026-12-01T10:00:00+0100"},
        {"only interrupted", "[2026-12-05T10:00:00+0100] [PACMAN] starting full system upgrade\n"
                             "[2026-12-05T10:00:02+0100] [ALPM] transaction started\n",
         std::nullopt},
        {"completion of another transaction counts",
         "[2026-12-05T10:00:00+0100] [PACMAN] starting full system upgrade\n"
         "[2026-12-05T11:00:00+0100] [PACMAN] Running 'pacman -S vim'\n"
         "[2026-12-05T11:00:02+0100] [ALPM] transaction completed\n",
         "2026-12-05T10:00:00+0100"},
        {"completion before any start", "[2026-12-05T11:00:02+0100] [ALPM] transaction completed\n", std::nullopt},
        {"CRLF and blanks", "  [2026-12-01T10:00:00+0100] [PACMAN] starting full system upgrade  \r\n"
                            "[2026-12-01T10:00:06+0100] [ALPM] transaction completed\r\n",
         "2026-12-01T10:00:00+0100"},
        {"same line completes", "[[2026-12-01T10:00:00+0100] starting full system upgrade; transaction completed",
         "2026-12-01T10:00:00+0100"},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(last_full_upgrade_stamp(c.log), c.expected);
    }
}

// Builds a time point from whole Unix seconds, so each case can state now exactly.
system_clock::time_point at(std::int64_t unix_secs) { return system_clock::time_point(std::chrono::seconds(unix_secs)); }

TEST(SecondsSinceStamp, ParsesTheOffsetAndNeverGoesNegative) {
    // 2026-12-01T09:00:00Z is 1796115600.
    struct Case {
        const char* stamp;
        system_clock::time_point now;
        std::optional<std::int64_t> expected;
    };
    // The offset is applied: 10:00 at +0100 and 04:30 at -0430 are both 09:00 UTC. Partial seconds
    // are dropped (1999 ms gives 1), a now before the stamp gives 0, and a two-digit offset, month
    // 13, a day that month does not have in that year, or free text give nothing.
    const Case cases[] = {
        {"2026-12-01T10:00:00+0100", at(1796115600 + 90), 90},
        {"2026-12-01T04:30:00-0430", at(1796115600 + 3600), 3600},
        {"2026-12-01T09:00:00+0000", at(1796115600) + std::chrono::milliseconds(1999), 1},
        {"2026-12-01T10:00:00+0100", at(1796115600 - 500), 0},  // clock skew
        {"2026-12-01T10:00:00+01", at(1796115600), std::nullopt},
        {"2026-13-01T10:00:00+0100", at(1796115600), std::nullopt},
        {"2026-02-29T10:00:00+0100", at(1796115600), std::nullopt},
        {"yesterday, really", at(1796115600), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp);
        EXPECT_EQ(seconds_since_stamp(c.stamp, c.now), c.expected);
    }
}

TEST(ParseRfc3339, KnownInstants) {
    EXPECT_EQ(parse_rfc3339("1970-01-01T00:00:00Z"), std::chrono::nanoseconds(0));
    // The fraction .5 adds 500 ms, and the result is a plain duration since the epoch.
    EXPECT_EQ(parse_rfc3339("2000-02-29T12:00:00.5+00:00"),
              std::chrono::seconds(951825600) + std::chrono::milliseconds(500));
    EXPECT_EQ(parse_rfc3339("2026-12-01T10:00:00+01:00"), std::chrono::seconds(1796115600));
    // Trailing text, even a single space, makes the parse fail.
    EXPECT_EQ(parse_rfc3339("2026-12-01T10:00:00+01:00 "), std::nullopt);
}

TEST(ReadLastUpdateSecs, ReadsTheFile) {
    testing::TempDir dir;
    const auto log = dir.path() / "pacman.log";
    // A log file that does not exist gives no value.
    EXPECT_EQ(read_last_update_secs(log, at(1796115600)), std::nullopt);
    // The invalid byte on the middle line must not stop the scan from reaching the completion
    // after it.
    testing::write_text(log, "[2026-12-01T10:00:00+0100] [PACMAN] starting full system upgrade\n"
                             "[2026-12-01T10:00:01+0100] [ALPM] bad byte \xff here\n"
                             "[2026-12-01T10:00:06+0100] [ALPM] transaction completed\n");
    // now is one day after the upgrade started, so the age is 86400 seconds.
    EXPECT_EQ(read_last_update_secs(log, at(1796115600 + 86400)), 86400);
}

}  // namespace
}  // namespace dunefold::pacman
