/*
 * Decodes a PNG, JPEG or WebP file held in memory into tightly packed RGBA8 pixels. The format is
 * chosen from the leading magic bytes; PNG and JPEG go through stb_image, WebP through libwebp.
 * Each path first asks its library only for the header dimensions and refuses empty or oversized
 * images. It then decodes with four channels and copies the pixels into an owned DecodedImage,
 * freeing the library buffer through a unique_ptr deleter.
 */
#include "ui/image/decode.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <stb_image.h>
#include <webp/decode.h>

namespace dunefold::ui::image {

namespace {

struct StbiFree {
    void operator()(stbi_uc* pixels) const noexcept { stbi_image_free(pixels); }
};
using StbiPixels = std::unique_ptr<stbi_uc, StbiFree>;

struct WebpFree {
    void operator()(std::uint8_t* pixels) const noexcept { WebPFree(pixels); }
};
using WebpPixels = std::unique_ptr<std::uint8_t, WebpFree>;

bool starts_with(std::string_view file, std::string_view magic) {
    return file.substr(0, magic.size()) == magic;
}

util::Status check_dimensions(long long width, long long height) {
    if (width <= 0 || height <= 0) {
        return util::failure("image has no pixels");
    }
    // Both sides are positive here, so the unsigned product is exact; 16384 x 16384 gives
    // 268435456, above the pixel limit, so even a square at the side limit is refused.
    const auto pixels = static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height);
    if (width > k_max_image_side || height > k_max_image_side || pixels > k_max_image_pixels) {
        return util::failure("image too large (" + std::to_string(width) + "x" + std::to_string(height) +
                             " pixels; at most " + std::to_string(k_max_image_side) + " pixels a side and " +
                             std::to_string(k_max_image_pixels) + " pixels in all)");
    }
    return util::success();
}

// Expects width x height x 4 bytes at pixels, which the four-channel requests of both decoders
// provide.
DecodedImage take_pixels(const std::uint8_t* pixels, int width, int height) {
    DecodedImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    const std::size_t bytes = std::size_t{image.width} * image.height * 4;
    image.rgba.assign(pixels, pixels + bytes);
    return image;
}

util::Result<DecodedImage> decode_with_stb(std::string_view file) {
    // stb takes the length as an int, so larger buffers are refused rather than truncated.
    if (file.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return util::failure("file too large");
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(file.data());
    const int size = static_cast<int>(file.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(data, size, &width, &height, &channels) == 0) {
        return util::failure(stbi_failure_reason());
    }
    if (auto checked = check_dimensions(width, height); !checked) {
        return util::failure(checked.error());
    }
    // Asking for 4 channels makes stb convert any source to RGBA, whatever channels reports.
    StbiPixels pixels(stbi_load_from_memory(data, size, &width, &height, &channels, 4));
    if (!pixels) {
        return util::failure(stbi_failure_reason());
    }
    return take_pixels(pixels.get(), width, height);
}

util::Result<DecodedImage> decode_webp(std::string_view file) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(file.data());
    int width = 0;
    int height = 0;
    if (WebPGetInfo(data, file.size(), &width, &height) == 0) {
        return util::failure("invalid WebP data");
    }
    if (auto checked = check_dimensions(width, height); !checked) {
        return util::failure(checked.error());
    }
    WebpPixels pixels(WebPDecodeRGBA(data, file.size(), &width, &height));
    if (!pixels) {
        return util::failure("WebP data could not be decoded");
    }
    return take_pixels(pixels.get(), width, height);
}

}  // namespace

std::optional<ImageFormat> sniff_image_format(std::string_view file) {
    // A file shorter than the eight-byte signature compares only its own prefix and so never
    // matches.
    if (starts_with(file, "\x89PNG\r\n\x1a\n")) {
        return ImageFormat::Png;
    }
    if (starts_with(file, "\xff\xd8\xff")) {
        return ImageFormat::Jpeg;
    }
    // The WebP form type sits at bytes 8 to 11 of the RIFF header, after the four-byte size; the
    // size check keeps substr(8, 4) from throwing.
    if (file.size() >= 12 && starts_with(file, "RIFF") && file.substr(8, 4) == "WEBP") {
        return ImageFormat::Webp;
    }
    return std::nullopt;
}

util::Result<DecodedImage> decode_image(std::string_view file) {
    const auto format = sniff_image_format(file);
    if (!format) {
        return util::failure(file.empty() ? "empty file" : "unsupported image format (PNG, JPEG and WebP are read)");
    }
    switch (*format) {
    case ImageFormat::Png:
    case ImageFormat::Jpeg:
        return decode_with_stb(file);
    case ImageFormat::Webp:
        return decode_webp(file);
    }
    // Reached only for a value outside the three handled cases.
    return util::failure("unsupported image format");
}

}  // namespace dunefold::ui::image
