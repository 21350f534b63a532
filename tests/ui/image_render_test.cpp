/*
 * Calls the image module's render on flat red images and checks the escape text it lays out. The
 * given lines are drawn first, in a column to the right of the image; then the cursor is saved,
 * moved back to the top, the image is drawn in the chosen protocol, and the cursor is restored.
 * The second test traces how image size and cell size choose the column where the lines start.
 */
#include "ui/image_module.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace dunefold::ui {
namespace {

// Same once-per-process loading as in the decode test; a load failure aborts.
const ImageModuleApi& built_module() {
    static const auto module =
        ImageModule::load({std::filesystem::path(DUNEFOLD_BINARY).parent_path() / k_image_module_file});
    if (!module) {
        ADD_FAILURE() << module.error();
        std::abort();
    }
    return module.value().api();
}

DecodedImage flat_image(std::uint32_t width, std::uint32_t height) {
    DecodedImage image{width, height, {}};
    // Every pixel has the same opaque colour, so only the size matters.
    for (std::uint32_t i = 0; i < width * height; ++i) {
        image.rgba.insert(image.rgba.end(), {200, 40, 40, 255});
    }
    return image;
}

std::size_t count(const std::string& text, std::string_view needle) {
    std::size_t n = 0;
    // The search restarts one byte after each hit, so overlapping matches are counted too.
    for (std::size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
        ++n;
    }
    return n;
}

TEST(RenderImage, ImageBesideTheLinesWithTheCursorOnTheLastRow) {
    struct Case {
        const char* name;
        ImageProtocol protocol;
        std::string_view introducer;
    };
    const Case cases[] = {
        {"Sixel", ImageProtocol::Sixel, "\x1bP"},
        {"kitty", ImageProtocol::Kitty, "\x1b_G"},
        {"iTerm", ImageProtocol::Iterm, "\x1b]1337;File="},
    };
    // The bold line carries its own SGR codes, and every row is preceded by a reset.
    const std::vector<std::string> lines = {"\x1b[1mfirst\x1b[0m", "", "third"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderRequest request{{c.protocol, {10, 20}}, &lines, 256};
        const auto rendered = built_module().render(flat_image(60, 60), request);
        ASSERT_TRUE(rendered) << rendered.error();
        const std::string& text = rendered.value();
        // 3 rows of 20 pixels over a square image: 6 columns of 10 pixels,
        // so the lines start at column 2 + 6 + 3.
        const std::string expected_rows = "\x1b[?7l\x1b[11G\x1b[0m\x1b[1mfirst\x1b[0m\x1b" "E\x1b[11G\x1b[0m\x1b" "E\x1b[11G\x1b[0mthird";
        EXPECT_EQ(text.rfind(expected_rows, 0), 0u);
        const std::size_t image = text.find(c.introducer);
        ASSERT_NE(image, std::string::npos);
        // The ESC literal is closed before 7, E or 8 because a hex escape would swallow those
        // digits. Saving the cursor and moving two lines up to column 2 must come before the
        // image.
        EXPECT_LT(text.find("\x1b" "7\x1b[2F\x1b[2G"), image);
        EXPECT_EQ(text.substr(text.size() - 7), "\x1b" "8\x1b[?7h");
        // Rows are advanced with ESC E, never with a newline.
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(count(text, "\x1b" "7"), 1u);
    }
}

TEST(RenderImage, ColumnsKeepTheImagesShape) {
    struct Case {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
        std::size_t lines;
        CellSize cell;
        std::string first_move;
    };
    // Lines start at 2 + image columns + 3. Wide: 3 rows are 60 px, so 200 x 50 scales to 240 px,
    // 24 columns, column 29. 1 x 1000 still gets 1 column, column 6. No lines gives one 20 px row,
    // 2 columns, column 7. Tall cells: 2 rows of 24 px make 48 px, 6 columns of 8, column 11. The
    // panorama stops at 240 columns, column 245.
    const Case cases[] = {
        {"square in 3 rows", 60, 60, 3, {10, 20}, "\x1b[11G"},
        {"wide", 200, 50, 3, {10, 20}, "\x1b[29G"},
        {"one pixel wide still one column", 1, 1000, 3, {10, 20}, "\x1b[6G"},
        {"panorama held to 240 columns", 16000, 10, 3, {10, 20}, "\x1b[245G"},
        {"no lines: one row", 60, 60, 0, {10, 20}, "\x1b[7G"},
        {"no cell size known: 10x20 assumed", 60, 60, 3, {0, 0}, "\x1b[11G"},
        {"tall cells", 60, 60, 2, {8, 24}, "\x1b[11G"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines(c.lines, "x");
        const RenderRequest request{{ImageProtocol::Kitty, c.cell}, &lines, 256};
        const auto rendered = built_module().render(flat_image(c.width, c.height), request);
        ASSERT_TRUE(rendered) << rendered.error();
        EXPECT_EQ(rendered.value().rfind("\x1b[?7l" + c.first_move, 0), 0u) << rendered.value().substr(0, 20);
    }
}

}  // namespace
}  // namespace dunefold::ui
