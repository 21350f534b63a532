#pragma once

#include <string_view>

namespace dunefold::pacman {

/// Writes debug text to standard error in one write, so lines of the mirror
/// worker and the gathering thread do not mix within a line.
void print_debug(std::string_view text);

}  // namespace dunefold::pacman
