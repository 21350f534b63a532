/*
 * Builds the rows of the colour palette. Each row holds eight cells coloured with consecutive
 * indexed colours, and palette_row_width gives the visible width of one row without its indent.
 */
#include "ui/palette.hpp"

#include "color/color.hpp"
#include "ui/width_limit.hpp"
#include "util/utf8.hpp"

#include <cstdint>
#include <string_view>

namespace dunefold::ui {

namespace {

constexpr std::string_view k_block = "   ";
constexpr std::string_view k_dot = "\u2B24";
constexpr std::string_view k_ghost = "\U000F02A0";
constexpr std::size_t k_cells = 8;

// The cell text of a style: blanks on a background for "blocks", a glyph for
// "dots" and "ghosts", and the style text itself for anything else.
std::string_view cell_content(const std::string& style) {
    if (style == "blocks") {
        return k_block;
    }
    if (style == "dots") {
        return k_dot;
    }
    if (style == "ghosts") {
        return k_ghost;
    }
    return style;
}

// A row starting at 0 uses colours 0 to 7, and one starting at 8 uses 8 to 15. "blocks" colours
// the background of its blanks; every other style colours the glyph or text itself.
std::string row(std::uint8_t first_index, const config::PaletteConfig& palette, std::size_t indent) {
    const std::string_view content = cell_content(palette.style);
    const bool background = palette.style == "blocks";
    std::string line(indent, ' ');
    for (std::size_t i = 0; i < k_cells; ++i) {
        const color::Color cell = color::Indexed{static_cast<std::uint8_t>(first_index + i)};
        line += background ? color::bg(content, cell) : color::fg(content, cell);
        line.append(held_width(palette.spacing), ' ');
    }
    return line;
}

constexpr std::uint8_t k_normal_row = 0;
constexpr std::uint8_t k_bright_row = 8;

}  // namespace

std::vector<std::string> palette_rows(config::PaletteRowKind kind, const config::PaletteConfig& palette,
                                      std::size_t indent) {
    // Normal gives both rows, the 0 to 7 row first, while Dark and Light give only their one row.
    // A value outside the enum yields no rows.
    switch (kind) {
        case config::PaletteRowKind::Normal:
            return {row(k_normal_row, palette, indent), row(k_bright_row, palette, indent)};
        case config::PaletteRowKind::Dark:
            return {row(k_normal_row, palette, indent)};
        case config::PaletteRowKind::Light:
            return {row(k_bright_row, palette, indent)};
    }
    return {};
}

// The indent is not counted. For example, "blocks" has 3 characters, so with a spacing whose
// held_width is 1, a row is 8 × (3 + 1) = 32 wide.
std::size_t palette_row_width(const config::PaletteConfig& palette) {
    return k_cells * (util::char_count(cell_content(palette.style)) + held_width(palette.spacing));
}

}  // namespace dunefold::ui
