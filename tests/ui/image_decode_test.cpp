/*
 * Checks the image module's decoder and file reader against pictures made on the spot with
 * stb_image_write, checked-in WebP fixtures and hand-built broken inputs, and checks how loading
 * the module itself fails. Every decode goes through built_module, which loads the shared module
 * beside the test binary once and keeps it for the whole process. Each case is held either to
 * exact dimensions and a red, opaque first pixel, or to a substring of the error text.
 */
#include "support/temp_dir.hpp"
#include "ui/image_module.hpp"
#include "ui/image_pipeline.hpp"

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <filesystem>
#include <sys/stat.h>

namespace dunefold::ui {
namespace {

namespace fs = std::filesystem;

// Loaded on the first call only, through a function-local static. If loading fails, the failure is
// recorded and the process aborts, because no later check can run without the module.
const ImageModuleApi& built_module() {
    static const auto module = ImageModule::load({fs::path(DUNEFOLD_BINARY).parent_path() / k_image_module_file});
    if (!module) {
        ADD_FAILURE() << module.error();
        std::abort();
    }
    return module.value().api();
}

// Write callback for stb_image_write: each chunk the encoder emits is appended to the std::string
// passed as context, so the whole file ends up in memory.
void append_bytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// A width x height picture: red left half, blue right half, opaque.
std::vector<unsigned char> halves(int width, int height) {
    // Row-major RGBA, four bytes per pixel. With width 6, x = 0..2 is red and 3..5 is blue. With
    // an odd width the middle column falls to blue, because width / 2 rounds down.
    std::vector<unsigned char> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            rgba.insert(rgba.end(), {static_cast<unsigned char>(left ? 255 : 0), 0,
                                     static_cast<unsigned char>(left ? 0 : 255), 255});
        }
    }
    return rgba;
}

std::string png(int width, int height) {
    std::string out;
    const auto pixels = halves(width, height);
    // Four channels with a row stride of width * 4 bytes, matching the layout halves produces.
    stbi_write_png_to_func(append_bytes, &out, width, height, 4, pixels.data(), width * 4);
    return out;
}

std::string jpeg(int width, int height) {
    std::string out;
    const auto pixels = halves(width, height);
    // 95 is the JPEG quality. The encoding is lossy, which is why the decode test only asks for
    // red above 200 and blue below 60.
    stbi_write_jpg_to_func(append_bytes, &out, width, height, 4, pixels.data(), 95);
    return out;
}

// A PNG that is only its signature and an IHDR chunk announcing the size;
// its checksum is not checked before the size is.
std::string png_header(std::uint32_t width, std::uint32_t height) {
    std::string out = "\x89PNG\r\n\x1a\n";
    auto be32 = [&out](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<char>((v >> shift) & 0xff));
        }
    };
    // 13 is the IHDR data length: two 4-byte big-endian sizes plus the five header bytes appended
    // after them.
    be32(13);
    out += "IHDR";
    be32(width);
    be32(height);
    out += std::string("\x08\x06\x00\x00\x00", 5);
    be32(0);
    return out;
}

std::string fixture(const char* name) {
    return test::read_file(fs::path(DUNEFOLD_SOURCE_DIR) / "tests/ui/fixtures" / name);
}

TEST(DecodeImage, ReadsEachFormatAndRefusesTheRest) {
    struct Case {
        const char* name;
        std::string file;
        std::uint32_t width;
        std::uint32_t height;
        std::string error;  // empty: decodes
    };
    const std::string good_png = png(6, 4);
    // An empty error means the case must decode; otherwise the error only has to contain that
    // text. The first oversize header is expected to name its dimensions, while the 16000 x 16000
    // one only has to say it is too large.
    const Case cases[] = {
        {"PNG", good_png, 6, 4, ""},
        {"JPEG", jpeg(8, 5), 8, 5, ""},
        {"lossless WebP", fixture("lossless.webp"), 6, 4, ""},
        {"lossy WebP", fixture("lossy.webp"), 6, 4, ""},
        {"truncated PNG", good_png.substr(0, good_png.size() / 2), 0, 0, "Corrupt PNG"},
        {"truncated WebP", fixture("lossy.webp").substr(0, 40), 0, 0, "WebP"},
        {"GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", 0, 0, "unsupported image format"},
        {"text", "not an image at all\n", 0, 0, "unsupported image format"},
        {"empty", "", 0, 0, "empty file"},
        {"too wide", png_header(20000, 100), 0, 0, "image too large (20000x100 pixels"},
        {"too many pixels", png_header(16000, 16000), 0, 0, "image too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = built_module().decode(c.file);
        if (c.error.empty()) {
            ASSERT_TRUE(decoded) << decoded.error();
            EXPECT_EQ(decoded.value().width, c.width);
            EXPECT_EQ(decoded.value().height, c.height);
            // Checked before the first pixel is read, so the indexing below stays inside the
            // buffer; 6 x 4 pixels gives 96 bytes.
            ASSERT_EQ(decoded.value().rgba.size(), std::size_t{c.width} * c.height * 4);
            // The top-left pixel is red and opaque in every fixture.
            const auto& rgba = decoded.value().rgba;
            EXPECT_GT(rgba[0], 200);
            EXPECT_LT(rgba[2], 60);
            EXPECT_EQ(rgba[3], 255);
        } else {
            ASSERT_FALSE(decoded);
            EXPECT_NE(decoded.error().find(c.error), std::string::npos) << decoded.error();
        }
    }
}

TEST(ReadImageFile, SystemErrorsNameTheCause) {
    const test::TempDir dir;
    test::write_file(dir / "small.png", png(2, 2));
    EXPECT_TRUE(read_image_file(dir / "small.png"));
    // A missing path and a directory are expected to report the system's own error text, while a
    // named pipe gets the reader's own wording.
    EXPECT_EQ(read_image_file(dir / "missing.png").error(), "No such file or directory");
    EXPECT_EQ(read_image_file(dir.path()).error(), "Is a directory");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(read_image_file(dir / "pipe").error(), "not a regular file");
}

TEST(ImageModuleLoad, MissingOrForeignModuleIsAnError) {
    const test::TempDir dir;
    // Nothing exists at this path yet, so the error must say the module was not found. The same
    // path is then filled with plain text to make the load itself fail.
    const auto missing = ImageModule::load({dir / "dunefold-image.so"});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("not found"), std::string::npos);
    test::write_file(dir / "dunefold-image.so", "not a shared object");
    const auto foreign = ImageModule::load({dir / "dunefold-image.so"});
    ASSERT_FALSE(foreign);
    EXPECT_NE(foreign.error().find("cannot load the image module"), std::string::npos);
}

}  // namespace
}  // namespace dunefold::ui
