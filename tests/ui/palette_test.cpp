/*
 * Checks the palette rows built from a palette config. Each cell is its content wrapped in a
 * 256-colour SGR code and the matching reset, followed by spacing spaces, eight cells to a row.
 */
#include "ui/palette.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dunefold::ui {
namespace {

using config::PaletteRowKind;

std::string cell(const std::string& sgr_params, const std::string& content, const std::string& off) {
    return "\x1b[" + sgr_params + "m" + content + "\x1b[" + off + "m";
}

// One row of the eight colours from `first`, each cell followed by `gap`.
std::string row(int first, bool background, const std::string& content, const std::string& gap) {
    std::string line;
    for (int i = first; i < first + 8; ++i) {
        line += cell((background ? "48;5;" : "38;5;") + std::to_string(i), content, background ? "49" : "39") + gap;
    }
    return line;
}

TEST(Palette, StylesCellsAndSpacing) {
    struct Case {
        std::string style;
        std::uint64_t spacing;
        bool background;
        std::string content;
        std::size_t width;
    };
    // Only the exact style blocks draws background cells of three spaces; any other text, even
    // Blocks, is drawn as-is in the foreground colour. Widths: dots are 8 one-column cells plus 8
    // spaces, 16; Blocks is 8 x 6 = 48.
    const Case cases[] = {
        {"blocks", 0, true, "   ", 24},
        {"blocks", 1, true, "   ", 32},
        {"dots", 1, false, "\u2B24", 16},
        {"ghosts", 2, false, "\U000F02A0", 24},
        {"Blocks", 0, false, "Blocks", 48},
        {"", 1, false, "", 8},
        {"ab", 0, false, "ab", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        const config::PaletteConfig palette{c.style, c.spacing};
        const std::string gap(c.spacing, ' ');
        EXPECT_EQ(palette_row_width(palette), c.width);
        EXPECT_EQ(palette_rows(PaletteRowKind::Dark, palette, 0),
                  std::vector<std::string>{row(0, c.background, c.content, gap)});
    }
}

TEST(Palette, RowsPerEntryAndIndent) {
    const config::PaletteConfig palette{"dots", 0};
    const std::string dot = "\u2B24";
    // Normal gives two rows, colours 0 to 7 and 8 to 15. Light gives only the row from 8, with the
    // indent as leading spaces.
    EXPECT_EQ(palette_rows(PaletteRowKind::Normal, palette, 0),
              (std::vector<std::string>{row(0, false, dot, ""), row(8, false, dot, "")}));
    EXPECT_EQ(palette_rows(PaletteRowKind::Light, palette, 2),
              std::vector<std::string>{"  " + row(8, false, dot, "")});
}

}  // namespace
}  // namespace dunefold::ui
