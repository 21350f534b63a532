/*
 * Formats the number texts of stat lines: fixed decimals, pluralised counts, ages by largest unit,
 * orphan counts and disk usage split into sizes and percent.
 */
#include "ui/value_text.hpp"

#include <cstdio>

namespace dunefold::ui {

namespace {

std::string fixed(double value, int decimals) {
    char buffer[64];
    // Any double formatted with these small decimal counts fits in 64 bytes.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

std::string count_with_unit(std::uint64_t count, const char* unit) {
    std::string text = std::to_string(count) + " " + unit;
    // Every count but 1 is plural, so 0 gives "0 seconds".
    if (count != 1) {
        text += "s";
    }
    return text;
}

constexpr std::uint64_t k_minute = 60;
constexpr std::uint64_t k_hour = 3600;
constexpr std::uint64_t k_day = 86400;
constexpr double k_gib = 1024.0 * 1024.0 * 1024.0;

}  // namespace

std::string mib_text(double mib) { return fixed(mib, 2) + " MiB"; }

std::string age_text(std::uint64_t seconds) {
    if (seconds < k_minute) {
        return count_with_unit(seconds, "second");
    }
    if (seconds < k_hour) {
        return count_with_unit(seconds / k_minute, "minute");
    }
    if (seconds < k_day) {
        return count_with_unit(seconds / k_hour, "hour");
    }
    // Whole days plus leftover whole hours. For example, 90000 seconds gives "1 day 1 hour".
    return count_with_unit(seconds / k_day, "day") + " " +
           count_with_unit((seconds % k_day) / k_hour, "hour");
}

std::string orphan_text(std::uint32_t count, const std::optional<double>& size_mib) {
    if (count == 0) {
        return "0";
    }
    if (!size_mib) {
        return std::to_string(count);
    }
    return std::to_string(count) + " (" + fixed(*size_mib, 2) + " MiB)";
}

DiskUsage disk_usage(std::uint64_t used_bytes, std::uint64_t total_bytes) {
    const double used = static_cast<double>(used_bytes) / k_gib;
    const double total = static_cast<double>(total_bytes) / k_gib;
    // A zero total gives 0% rather than a division by zero. The percent has no decimals, so 99.6
    // shows as "(100%)".
    const double percentage = total_bytes == 0 ? 0.0 : used / total * 100.0;
    return DiskUsage{fixed(used, 2) + " GiB / " + fixed(total, 2) + " GiB ",
                     "(" + fixed(percentage, 0) + "%)", percentage};
}

}  // namespace dunefold::ui
