#pragma once

#include <chrono>
#include <string>

namespace dunefold::util {

/// Renders a duration for the debug timing lines: "1.5s", "2ms", "12.345µs",
/// "17ns" (the largest unit that gives at least 1, fraction at nanosecond
/// resolution without trailing zeros).
std::string format_elapsed(std::chrono::nanoseconds elapsed);

}  // namespace dunefold::util
