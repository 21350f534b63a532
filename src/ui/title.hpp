#pragma once

#include "color/color.hpp"
#include "config/config.hpp"
#include "pacman/stats.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Heading lines of the information column, stacked or embedded in a rule.
namespace dunefold::ui {

/// The program's name and version, as titles show it.
inline constexpr std::string_view k_program_title = "dunefold 1.1.0";

/// The title text after its keywords: "default" (the pacman version line),
/// "pacman_ver" (its part before " - "), "dunefold_ver"; other texts as written.
std::string title_text(const std::string& text, const pacman::Stats& stats);

/// A rule of exactly `count` characters, repeating `line` from its start;
/// hyphens when `line` is empty.
std::string fill(std::string_view line, std::size_t count);

/// The width a title asks for by itself.
std::size_t title_natural_width(const config::TitleConfig& title, std::string_view text);

/// The title's text line (stacked, when the text is not empty) and rule, or
/// its one embedded line, for the target width.
std::vector<std::string> title_lines(const config::TitleConfig& title, std::string_view text,
                                     std::size_t width, const std::optional<color::Color>& text_color,
                                     const std::optional<color::Color>& line_color);

}  // namespace dunefold::ui
