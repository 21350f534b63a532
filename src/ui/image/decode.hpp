#pragma once

#include "ui/image_module_api.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace dunefold::ui::image {

/// The image formats the decoder reads.
enum class ImageFormat { Png, Jpeg, Webp };

/// Images larger than this on either side are refused before decoding.
inline constexpr std::uint32_t k_max_image_side = 16384;
/// Images with more pixels than this (128 MiB of RGBA) are refused before decoding.
inline constexpr std::uint64_t k_max_image_pixels = 32ULL * 1024 * 1024;

/// The format announced by the first bytes of a file; absent for any other
/// content.
std::optional<ImageFormat> sniff_image_format(std::string_view file);

/// Decodes a PNG, JPEG or WebP file held in memory into RGBA. The dimensions
/// are read and checked against the limits above before any pixel is decoded.
util::Result<DecodedImage> decode_image(std::string_view file);

}  // namespace dunefold::ui::image
