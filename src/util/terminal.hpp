#pragma once

#include <optional>

namespace dunefold::util {

/// Whether text written to `fd` should carry colour and style sequences: a
/// terminal whose TERM is set and not "dumb", unless NO_COLOR is set and not
/// empty or CLICOLOR is "0"; CLICOLOR_FORCE (not empty, not "0") forces it.
bool terminal_supports_color(int fd);

/// The size of a terminal in character cells.
struct TerminalSize {
    unsigned short rows;
    unsigned short cols;
};

/// The size of the terminal on `fd`; absent when it is not a terminal or
/// reports no size.
std::optional<TerminalSize> terminal_size(int fd);

}  // namespace dunefold::util
