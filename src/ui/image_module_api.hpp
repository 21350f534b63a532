#pragma once

#include "ui/image_backend.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The table of operations exported by the image module (dunefold-image.so),
// which holds the decoder and the renderer so that their libraries are only
// loaded when an image logo is configured. The module is built from the same
// sources as the program, so the table uses C++ types directly; the version
// number rejects a module left over from another build.

namespace dunefold::ui {

/// A decoded image: 8-bit RGBA, unassociated alpha, rows top to bottom.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

/// What the renderer needs besides the image.
struct RenderRequest {
    ImageBackend backend;
    /// The information lines, already styled, drawn to the right of the image.
    const std::vector<std::string>* info_lines = nullptr;
    /// The number of colours the image may use.
    unsigned colors = 256;
};

struct ImageModuleApi {
    std::uint32_t version;
    /// Recognises PNG, JPEG or WebP from the first bytes of `file` and decodes it.
    util::Result<DecodedImage> (*decode)(std::string_view file);
    /// The text that draws the image with the information lines beside it and
    /// leaves the cursor on the last row of both.
    util::Result<std::string> (*render)(const DecodedImage& image, const RenderRequest& request);
};

inline constexpr std::uint32_t k_image_module_version = 1;
inline constexpr const char* k_image_module_file = "dunefold-image.so";
inline constexpr const char* k_image_module_entry = "dunefold_image_module";

}  // namespace dunefold::ui

extern "C" {
/// The module's single exported symbol.
const dunefold::ui::ImageModuleApi* dunefold_image_module();
}
