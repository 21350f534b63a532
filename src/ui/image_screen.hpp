#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dunefold::ui {

/// Rows to add to the first cursor-up of a rendered image: after a kitty image
/// 1 (2 under TERM_PROGRAM "ghostty"), after an iTerm image 1, else 0.
unsigned cursor_up_correction(std::string_view rendered, const std::optional<std::string>& term_program);

/// The rendered text with its first cursor-up sequence (ESC [ n A, n fitting
/// in 32 bits) moving `extra` rows further; unchanged when there is none or
/// `extra` is 0.
std::string add_to_first_cursor_up(std::string_view rendered, unsigned extra);

/// The bytes printed for a rendered image: a line feed, each line of the text
/// after the blank ones at its start and end are left out, as one blank, the
/// line and a line feed, then a final line feed.
std::string image_screen_text(std::string_view rendered);

}  // namespace dunefold::ui
