#pragma once

#include <string>
#include <string_view>

namespace dunefold::util {

/// Removes every sequence from an ESC up to and including the next "m"; an ESC
/// with no later "m" removes the rest of the text. Other control characters
/// are kept.
std::string strip_ansi(std::string_view text);

}  // namespace dunefold::util
