#pragma once

#include "util/result.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dunefold::pacman {

/// The time each attempt of the mirror request may take.
inline constexpr std::chrono::milliseconds k_mirror_timeout{5000};

/// The most of a "lastsync" body that is read (the file holds a dozen bytes).
inline constexpr std::size_t k_lastsync_body_limit = 64 * 1024;

/// Hours since the mirror's last synchronisation, from its "lastsync" file
/// (url + "/lastsync"): one GET with `timeout` per attempt and one immediate
/// retry when no response arrives. Absent on any failure, which is written to
/// the warning log (echoed to standard error with `debug`). Never negative.
std::optional<double> check_mirror_sync_age(const std::string& mirror_url, bool debug,
                                            std::chrono::milliseconds timeout = k_mirror_timeout);

/// "404 Not Found": the code, a blank and its standard reason phrase, or
/// "<unknown status code>" for a code without one.
std::string http_status_text(long code);

/// Parses a signed 64-bit decimal (optional "+" or "-", then digits only).
/// Errors: "cannot parse integer from empty string", "invalid digit found in
/// string", "number too large to fit in target type", "number too small to
/// fit in target type".
util::Result<std::int64_t> parse_decimal_i64(std::string_view text);

/// Hours from `lastsync` to `now` (both Unix seconds); 0.0 when not positive.
double sync_age_hours(std::int64_t lastsync, std::int64_t now);

}  // namespace dunefold::pacman
