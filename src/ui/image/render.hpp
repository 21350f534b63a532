#pragma once

#include "ui/image_module_api.hpp"
#include "util/result.hpp"

#include <string>

namespace dunefold::ui::image {

/// The widest image drawn, in cells; a panorama is squeezed to it rather than
/// encoded at a width no terminal shows.
inline constexpr unsigned k_max_image_columns = 240;

/// The number of cell columns that shows an image of width x height pixels
/// over `rows` rows of cells without distorting it (at least 1, at most
/// k_max_image_columns).
unsigned image_columns(unsigned rows, CellSize cell, std::uint32_t width, std::uint32_t height);

/// Draws the image at the cursor's column with the information lines to its
/// right, the image as many rows high as there are lines (at least one).
///
/// The text writes the lines first, one row each, so that the terminal
/// scrolls before anything is drawn; then it saves the cursor, moves up to
/// the first row, draws the image and restores the cursor. Every terminal
/// therefore leaves the cursor on the last row whatever it does with the
/// cursor after an image. Lines wider than the terminal are cut at its edge
/// (automatic wrapping is off meanwhile). The text holds no line feed.
util::Result<std::string> render_image(const DecodedImage& image, const RenderRequest& request);

}  // namespace dunefold::ui::image
