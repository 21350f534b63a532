#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// The gathered statistics, handed from gathering to the display. This header
/// holds plain records only, so the display can include it without libalpm.
namespace dunefold::pacman {

/// Every gathered value. Optional fields are absent when not gathered or when
/// their step failed; the two counts are 0 then. Sizes are MiB (bytes × 2^-20).
struct Stats {
    std::uint32_t installed_count = 0;             // lines of `pacman -Q`
    std::uint32_t upgradable_count = 0;            // packages a full upgrade installs
    std::optional<std::int64_t> last_update_secs;  // seconds since the last full upgrade started
    std::optional<double> download_size_mib;
    std::optional<double> installed_size_mib;
    std::optional<double> net_upgrade_size_mib;  // may be negative; 0.0 below 0.01 in magnitude
    std::optional<std::uint32_t> orphan_count;
    std::optional<double> orphan_size_mib;
    std::optional<double> cache_size_mib;
    std::optional<std::uint64_t> disk_used_bytes;   // bytes
    std::optional<std::uint64_t> disk_total_bytes;  // bytes; present exactly when used is
    std::optional<std::string> mirror_url;
    std::optional<double> mirror_sync_age_hours;  // hours, never negative
    std::optional<std::string> pacman_version;    // from "Pacman v" to the end of the banner line
};

/// What a full system upgrade would do. Failure: sizes absent, count 0.
struct UpgradeSummary {
    std::optional<double> download_size_mib;
    std::optional<double> installed_size_mib;
    std::optional<double> net_upgrade_size_mib;
    std::uint32_t upgradable_count = 0;
};

/// The mirror-health text: "Err - no mirror found", "OK (last sync 1.5
/// hours)" or "Err - could not check sync status".
std::string mirror_health_text(const std::optional<std::string>& mirror_url,
                               const std::optional<double>& sync_age_hours);

}  // namespace dunefold::pacman
