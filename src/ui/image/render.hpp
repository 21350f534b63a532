#pragma once

#include "ui/image_module_api.hpp"
#include "util/result.hpp"

#include <string>

namespace dunefold::ui::image {

/// The number of cell columns that shows an image of width x height pixels
/// over `rows` rows of cells without distorting it (at least 1).
unsigned image_columns(unsigned rows, CellSize cell, std::uint32_t width, std::uint32_t height);

/// Draws the image at the cursor's column with the information lines to its
/// right, the image as many rows high as there are lines (at least one).
///
/// The text writes the lines first, one row each, so that the terminal
/// scrolls before anything is drawn; then it saves the cursor, moves up to
/// the first row, draws the image and restores the cursor. Every terminal
/// therefore leaves the cursor on the last row whatever it does with the
/// cursor after an image. The text holds no line feed.
util::Result<std::string> render_image(const DecodedImage& image, const RenderRequest& request);

}  // namespace dunefold::ui::image
