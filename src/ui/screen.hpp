#pragma once

#include "color/color.hpp"
#include "config/config.hpp"
#include "pacman/stats.hpp"
#include "ui/ascii_art.hpp"

#include <optional>
#include <string>
#include <vector>

/// Composition of the screen: the information column and its place beside the logo.
namespace dunefold::ui {

/// The styled lines of the information column, in the order of `display.stats`:
/// stat lines and palette rows indented by the content indent, titles at their
/// target widths. Refused entries, unknown titles and the deprecated title are
/// written to the warning log.
std::vector<std::string> information_lines(const pacman::Stats& stats, const config::Config& config);

/// The text screen: an empty line, then for every row one blank, the art line
/// (or blanks as wide as the art) in the art colour, three blanks and the
/// information line, then an empty line. Without art, the information lines alone.
std::string text_screen(const Art& art, const std::optional<color::Color>& art_color,
                        const std::vector<std::string>& lines);

/// Everything `render_screen` prints when no image is shown.
std::string screen_text(const pacman::Stats& stats, const config::Config& config);

/// The bare listing of debug mode: no logo, no indent, no colours except the
/// palette rows and the bold of titles; statistics without a value are left out.
std::string plain_text(const pacman::Stats& stats, const config::Config& config);

}  // namespace dunefold::ui
