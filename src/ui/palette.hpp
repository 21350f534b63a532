#pragma once

#include "config/config.hpp"
#include "config/stat_entry.hpp"

#include <cstddef>
#include <string>
#include <vector>

/// Rows of coloured cells showing the terminal's 16 standard colours.
namespace dunefold::ui {

/// The row or rows of a palette entry ("colors": normal then bright; "colors_dark":
/// normal; "colors_light": bright), each preceded by `indent` blanks.
std::vector<std::string> palette_rows(config::PaletteRowKind kind, const config::PaletteConfig& palette,
                                      std::size_t indent);

/// Characters of one row without indent: 8 × (cell width + spacing).
std::size_t palette_row_width(const config::PaletteConfig& palette);

}  // namespace dunefold::ui
