#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// The text logo: built-in arts, art files and art written in the configuration.
namespace dunefold::ui {

/// Lines of a text logo; they may hold colour sequences.
using Art = std::vector<std::string>;

/// The built-in braille drawing: 16 lines of 39 characters.
Art pacman_default_art();

/// The built-in small drawing: 4 lines of 22 ASCII characters.
Art pacman_small_art();

/// Splits text at line feeds, dropping a carriage return before each; a final
/// line feed starts no extra line, and the empty text has no lines.
Art split_art_lines(std::string_view text);

/// The widest visible line (colour sequences left out), in characters.
std::size_t art_width(const Art& art);

/// Extends every line with blanks to the widest visible width.
Art pad_art(Art art);

/// The art chosen by `display.ascii`: "NONE" none, "" or an unknown name the
/// default drawing, "PACMAN_SMALL" the small one, a text with a line feed the
/// art itself, and a text starting with ".", "/" or "~" the file it names. An
/// unreadable file is reported on standard error and gives the default drawing.
Art load_ascii_art(std::string_view ascii);

}  // namespace dunefold::ui
