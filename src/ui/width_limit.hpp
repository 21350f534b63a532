#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace dunefold::ui {

/// The most characters one configured width, padding or spacing may add to a
/// line. The file accepts any non-negative 64-bit number there; a screen never
/// needs more than this, and building a line of 10^12 characters would only
/// exhaust memory.
inline constexpr std::uint64_t k_max_configured_width = 4096;

/// A configured width, padding or spacing held to `k_max_configured_width`.
inline std::size_t held_width(std::uint64_t configured) {
    return static_cast<std::size_t>(std::min(configured, k_max_configured_width));
}

}  // namespace dunefold::ui
