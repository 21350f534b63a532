#include "ui/image/render.hpp"

#include <chafa.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace dunefold::ui::image {

namespace {

struct CanvasConfigUnref {
    void operator()(ChafaCanvasConfig* config) const noexcept { chafa_canvas_config_unref(config); }
};
struct CanvasUnref {
    void operator()(ChafaCanvas* canvas) const noexcept { chafa_canvas_unref(canvas); }
};
struct TermInfoUnref {
    void operator()(ChafaTermInfo* info) const noexcept { chafa_term_info_unref(info); }
};
struct GStringFree {
    void operator()(GString* text) const noexcept { g_string_free(text, TRUE); }
};
using CanvasConfig = std::unique_ptr<ChafaCanvasConfig, CanvasConfigUnref>;
using Canvas = std::unique_ptr<ChafaCanvas, CanvasUnref>;
using TermInfo = std::unique_ptr<ChafaTermInfo, TermInfoUnref>;
using GStringOwner = std::unique_ptr<GString, GStringFree>;

// Cell size used when the terminal reported none.
constexpr CellSize k_default_cell{10, 20};
// The logo starts in the second column, like the text art.
constexpr unsigned k_image_column = 2;
// Blanks between the image and the information column, as beside the text art.
constexpr unsigned k_gap = 3;

ChafaPixelMode pixel_mode(ImageProtocol protocol) {
    switch (protocol) {
    case ImageProtocol::Sixel:
        return CHAFA_PIXEL_MODE_SIXELS;
    case ImageProtocol::Kitty:
        return CHAFA_PIXEL_MODE_KITTY;
    case ImageProtocol::Iterm:
        return CHAFA_PIXEL_MODE_ITERM2;
    }
    return CHAFA_PIXEL_MODE_SIXELS;
}

std::string csi(unsigned n, char final_byte) {
    return "\x1b[" + std::to_string(n) + final_byte;
}

util::Result<std::string> encode_image(const DecodedImage& image, ImageProtocol protocol, CellSize cell,
                                       unsigned cols, unsigned rows, unsigned colors) {
    // The encoder's output depends on its thread count; one thread keeps it
    // the same from run to run.
    chafa_set_n_threads(1);
    CanvasConfig config(chafa_canvas_config_new());
    if (!config) {
        return util::failure("cannot create a canvas configuration");
    }
    chafa_canvas_config_set_pixel_mode(config.get(), pixel_mode(protocol));
    chafa_canvas_config_set_geometry(config.get(), static_cast<gint>(cols), static_cast<gint>(rows));
    chafa_canvas_config_set_cell_geometry(config.get(), static_cast<gint>(cell.width), static_cast<gint>(cell.height));
    // Direct colour lets the Sixel encoder pick its own palette of at most 256
    // registers, which looks far smoother than the fixed 256-colour cube.
    chafa_canvas_config_set_canvas_mode(config.get(), colors >= 256 ? CHAFA_CANVAS_MODE_TRUECOLOR
                                                                    : CHAFA_CANVAS_MODE_INDEXED_16);
    Canvas canvas(chafa_canvas_new(config.get()));
    if (!canvas) {
        return util::failure("cannot create a canvas");
    }
    chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGBA8_UNASSOCIATED, image.rgba.data(),
                                 static_cast<gint>(image.width), static_cast<gint>(image.height),
                                 static_cast<gint>(image.width * 4));
    // The fallback description knows the sequences of all three protocols;
    // the protocol was chosen by asking the terminal, not from its name.
    TermInfo info(chafa_term_db_get_fallback_info(chafa_term_db_get_default()));
    if (!info) {
        return util::failure("no terminal description");
    }
    GStringOwner printed(chafa_canvas_print(canvas.get(), info.get()));
    if (!printed || printed->len == 0) {
        return util::failure("the encoder produced no output");
    }
    return std::string(printed->str, printed->len);
}

}  // namespace

unsigned image_columns(unsigned rows, CellSize cell, std::uint32_t width, std::uint32_t height) {
    const double exact = static_cast<double>(rows) * cell.height * width / (static_cast<double>(height) * cell.width);
    return static_cast<unsigned>(std::clamp(std::round(exact), 1.0, static_cast<double>(k_max_image_columns)));
}

util::Result<std::string> render_image(const DecodedImage& image, const RenderRequest& request) {
    if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t{image.width} * image.height * 4) {
        return util::failure("image has no pixels");
    }
    static const std::vector<std::string> k_no_lines;
    const std::vector<std::string>& lines = request.info_lines ? *request.info_lines : k_no_lines;
    CellSize cell = request.backend.cell_size;
    if (cell.width == 0 || cell.height == 0) {
        cell = k_default_cell;
    }
    const unsigned rows = std::max<unsigned>(1, static_cast<unsigned>(lines.size()));
    const unsigned cols = image_columns(rows, cell, image.width, image.height);
    auto encoded = encode_image(image, request.backend.protocol, cell, cols, rows, request.colors);
    if (!encoded) {
        return encoded;
    }

    // Automatic wrapping is off while drawing: a line too long for the
    // terminal is cut at its edge instead of pushing the rows below down.
    std::string out = "\x1b[?7l";
    const unsigned info_column = k_image_column + cols + k_gap;
    for (unsigned row = 0; row < rows; ++row) {
        if (row > 0) {
            out += "\x1b" "E";  // next line, scrolling at the bottom
        }
        // The reset ends the movement for anything that measures the text by
        // skipping from an escape to the next "m", and starts the row plain.
        out += csi(info_column, 'G');
        out += "\x1b[0m";
        if (row < lines.size()) {
            out += lines[row];
        }
    }
    // One row more and back, so that a terminal that puts the cursor below
    // the image does not scroll the screen under the saved position.
    out += "\x1b" "E" "\x1b" "M";
    out += "\x1b" "7";
    if (rows > 1) {
        out += csi(rows - 1, 'F');  // to the first row
    }
    out += csi(k_image_column, 'G');
    out += encoded.value();
    out += "\x1b" "8";
    out += "\x1b[?7h";
    return out;
}

}  // namespace dunefold::ui::image
