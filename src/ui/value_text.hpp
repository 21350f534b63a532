#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// Number and duration texts of the stat lines.
namespace dunefold::ui {

/// A size in MiB with two decimals and the unit: "12.35 MiB". Rounds half to
/// even on the exact double, as the C library's fixed-point conversion does.
std::string mib_text(double mib);

/// The age of the last full upgrade, truncated to its largest unit:
/// "59 seconds", "1 minute", "2 hours", "1 day 0 hours".
std::string age_text(std::uint64_t seconds);

/// The orphan text: "0", "3 (12.50 MiB)", or the count alone without a size.
std::string orphan_text(std::uint32_t count, const std::optional<double>& size_mib);

/// The disk usage, split where the coloured part begins.
struct DiskUsage {
    std::string sizes;    // "20.00 GiB / 100.00 GiB " (ends with one blank)
    std::string percent;  // "(20%)"
    double percentage;    // used / total × 100, 0 when the total is 0
};

/// Disk usage from byte counts; the GiB figures are bytes / 2^30.
DiskUsage disk_usage(std::uint64_t used_bytes, std::uint64_t total_bytes);

}  // namespace dunefold::ui
