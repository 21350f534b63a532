#pragma once

#include "util/system_paths.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dunefold::pacman {

/// The time stamp of the "starting full system upgrade" line of the most
/// recent full upgrade that a later (or the same) line completes with
/// "transaction completed"; absent when there is none.
std::optional<std::string> last_full_upgrade_stamp(std::string_view log_text);

/// Parses an RFC 3339 date-time with offset ("2026-12-12T06:04:00+02:00",
/// optional fraction, "Z" for UTC) into time since the epoch.
std::optional<std::chrono::nanoseconds> parse_rfc3339(std::string_view text);

/// Whole seconds from a pacman log stamp ("2026-12-12T06:04:00+0200", the
/// offset without a colon) to `now`, never negative; absent when the stamp
/// does not parse.
std::optional<std::int64_t> seconds_since_stamp(std::string_view stamp, std::chrono::system_clock::time_point now);

/// Seconds since the start of the last completed full upgrade in pacman's
/// log; absent when the log cannot be read or holds none.
std::optional<std::int64_t> read_last_update_secs(
    const std::filesystem::path& log = std::filesystem::path(util::system_paths::k_pacman_log),
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace dunefold::pacman
