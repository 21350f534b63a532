/*
 * Finds, in pacman's log text, the stamp of the latest full system upgrade that reached
 * "transaction completed", and turns it into elapsed seconds. last_full_upgrade_stamp scans the
 * lines and uses line_stamp to cut out the bracketed stamp. seconds_since_stamp adds the colon the
 * log leaves out of the offset. parse_rfc3339 then checks each field and converts the date with
 * days_from_civil into time since the epoch. read_last_update_secs chains these steps from a file
 * read, and each step yields an empty optional instead of an error.
 */
#include "pacman/last_update.hpp"

#include "pacman/text_file.hpp"
#include "util/utf8.hpp"

namespace dunefold::pacman {

namespace {

// Keeps the text before the first "]" and drops any leading "[", so "[S] [PACMAN] ..." gives "S".
// A line with no "]" yields the whole line minus its leading brackets.
std::string_view line_stamp(std::string_view line) {
    std::string_view stamp = line.substr(0, line.find(']'));
    while (!stamp.empty() && stamp.front() == '[') {
        stamp.remove_prefix(1);
    }
    return stamp;
}

// Reads exactly `count` digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
    // Checking the bounds first lets callers probe fixed offsets on short text and get nullopt
    // back. Example: "0042" read at 0 with count 4 gives 42.
    if (pos + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    constexpr int k_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12; parse_rfc3339 rejects other months before it reaches this call.
    return month == 2 && is_leap(year) ? 29 : k_days[month - 1];
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    // Counting years from March puts the leap day at the end of the year, so January and February
    // belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Eras of 400 years repeat every 146097 days. Subtracting 399 first makes the division round
    // down for negative years.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    // Months are renumbered with March as 0, and (153*m+2)/5 gives the days before month m. For
    // example, April (m=1) gives 155/5 = 31.
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // The last constant moves the origin of the count to the epoch, so earlier dates give negative
    // results.
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

}  // namespace

std::optional<std::string> last_full_upgrade_stamp(std::string_view log_text) {
    // pending holds the stamp of the most recent start line, and result takes it only when a
    // completion follows. A later start therefore replaces an unfinished one: start A, start B,
    // completed gives B.
    std::optional<std::string> pending;
    std::optional<std::string> result;
    bool in_upgrade = false;
    for (const std::string_view raw : split_lines(log_text)) {
        const std::string_view line = trim(raw);
        // A start line falls through to the checks below, which mark the upgrade as open unless
        // the same line also holds "transaction completed".
        if (line.find("starting full system upgrade") != std::string_view::npos) {
            pending = std::string(line_stamp(line));
        } else if (!in_upgrade) {
            // Lines outside an upgrade are skipped, so the "transaction completed" of any other
            // operation never sets result.
            continue;
        }
        if (line.find("transaction completed") != std::string_view::npos) {
            result = pending;
            in_upgrade = false;
        } else {
            in_upgrade = true;
        }
    }
    return result;
}

std::optional<std::chrono::nanoseconds> parse_rfc3339(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    // Each digits call fails when the text is too short for its field, and those calls come first
    // in the ||. So text[4] to text[16] are read only when at least 19 characters exist.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    std::size_t pos = 19;
    std::int64_t fraction_ns = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        // Each digit of the fraction gets a falling power of ten, so ".5" adds 500000000 ns. From
        // the tenth digit on, the scale is 0, so those digits are consumed but add nothing.
        std::int64_t scale = 100'000'000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fraction_ns += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) {
            return std::nullopt;
        }
    }
    // A zone designator is required, so text that ends after the seconds or the fraction is
    // rejected.
    if (pos >= text.size()) {
        return std::nullopt;
    }
    std::int64_t offset_secs = 0;
    if (text[pos] == 'Z' || text[pos] == 'z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        const auto offset_hours = digits(text, pos + 1, 2);
        const auto offset_minutes = digits(text, pos + 4, 2);
        // Both digits calls must succeed before text[pos + 3] is read, which keeps that read
        // inside the text.
        if (!offset_hours || !offset_minutes || text[pos + 3] != ':' || *offset_hours > 23 || *offset_minutes > 59) {
            return std::nullopt;
        }
        // Local time minus the offset is UTC. For example, "+02:00" gives 7200 here, and two hours
        // are taken off below.
        offset_secs = (*offset_hours * 3600 + *offset_minutes * 60) * (text[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    // Any character after the zone rejects the whole text.
    if (pos != text.size()) {
        return std::nullopt;
    }
    const std::int64_t days =
        days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    const std::int64_t local_secs = days * 86400 + *hour * 3600 + *minute * 60 + *second;
    return std::chrono::seconds(local_secs - offset_secs) + std::chrono::nanoseconds(fraction_ns);
}

std::optional<std::int64_t> seconds_since_stamp(std::string_view stamp, std::chrono::system_clock::time_point now) {
    // A pacman stamp has 19 characters of date and time followed by "+HHMM". Inserting ":" at
    // index 22 turns "+0200" into "+02:00" for parse_rfc3339.
    if (stamp.size() < 22) {
        return std::nullopt;
    }
    std::string text(stamp);
    text.insert(22, ":");
    const auto instant = parse_rfc3339(text);
    if (!instant) {
        return std::nullopt;
    }
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()) - *instant;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // duration_cast truncates toward zero, and a stamp later than now gives 0.
    return secs > 0 ? secs : 0;
}

std::optional<std::int64_t> read_last_update_secs(const std::filesystem::path& log,
                                                  std::chrono::system_clock::time_point now) {
    const auto bytes = read_file_bytes(log);
    if (!bytes) {
        return std::nullopt;
    }
    // A stray invalid byte somewhere in years of log must not hide the value.
    const auto stamp = last_full_upgrade_stamp(util::decode_utf8_lossy(*bytes));
    if (!stamp) {
        return std::nullopt;
    }
    return seconds_since_stamp(*stamp, now);
}

}  // namespace dunefold::pacman
