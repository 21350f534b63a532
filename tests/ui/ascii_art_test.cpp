/*
 * Tests of load_ascii_art: built-in drawings chosen by exact name, inline text split into lines
 * padded to equal width, art files given by path, and the default drawing plus one stderr message
 * when a file cannot be used.
 */
#include "ui/ascii_art.hpp"

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "util/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dunefold::ui {
namespace {

using test::EnvGuard;
using test::TempDir;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The large drawing holds 16 rows of 39 characters, each either a code point in U+2800..U+28FF or
// a space. The small one holds 4 rows of 22 printable ASCII bytes.
TEST(AsciiArt, BuiltInDrawingsHaveTheirShapes) {
    const Art big = pacman_default_art();
    ASSERT_EQ(big.size(), 16u);
    for (const auto& line : big) {
        SCOPED_TRACE(line);
        ASSERT_EQ(util::char_count(line), 39u);
        for (const char32_t c : util::to_code_points(line)) {
            EXPECT_TRUE((c >= 0x2800 && c <= 0x28FF) || c == U' ');
        }
    }
    const Art small = pacman_small_art();
    ASSERT_EQ(small.size(), 4u);
    for (const auto& line : small) {
        SCOPED_TRACE(line);
        ASSERT_EQ(line.size(), 22u);
        for (const char c : line) {
            EXPECT_TRUE(c >= 0x20 && c < 0x7F);
        }
    }
}

// Only exact uppercase names select a drawing, and "NONE" selects no drawing. Every other string
// that is neither a path nor multi-line falls back to the default without writing to stderr.
TEST(AsciiArt, NamesSelectTheBuiltInDrawings) {
    struct Case {
        std::string ascii;
        Art expected;
    };
    const Case cases[] = {
        {"NONE", {}},
        {"", pacman_default_art()},
        {"PACMAN_DEFAULT", pacman_default_art()},
        {"PACMAN_SMALL", pacman_small_art()},
        {"none", pacman_default_art()},
        {"pacman_small", pacman_default_art()},
        {" PACMAN_SMALL", pacman_default_art()},
        {"art.txt", pacman_default_art()},  // a relative path must start with "."
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ascii);
        CaptureStderr();
        EXPECT_EQ(load_ascii_art(c.ascii), c.expected);
        EXPECT_EQ(GetCapturedStderr(), "");
    }
}

// Lines are padded with spaces to the widest line, counted in characters without escape sequences.
// For example "äö" is 4 bytes but 2 characters, so it gets one space to reach "abc". A final line
// feed adds no line, and CRLF counts as one line break.
TEST(AsciiArt, InlineArtIsSplitAndPadded) {
    struct Case {
        std::string ascii;
        Art expected;
    };
    const Case cases[] = {
        {"ab\nabcd", {"ab  ", "abcd"}},
        {"ab\r\nabcd\n", {"ab  ", "abcd"}},
        {"x\n\nxyz", {"x  ", "   ", "xyz"}},
        {"\n", {""}},
        {"a\rb\nc", {"a\rb", "c  "}},  // a lone carriage return is part of the line
        {"\x1b[31mab\x1b[0m\nabcd", {"\x1b[31mab\x1b[0m  ", "abcd"}},
        {"äö\nabc", {"äö ", "abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ascii);
        EXPECT_EQ(load_ascii_art(c.ascii), c.expected);
    }
}

// Home is redirected and SUDO_USER removed so that "~" resolves to the temporary directory. The
// relative-path case changes this process's working directory and restores it before any EXPECT,
// so a failure cannot leave it changed.
TEST(AsciiArt, ArtFilesByPath) {
    const TempDir home("dunefold-art");
    test::write_file(home / "art.txt", "\x1b[38;5;1m/\\\x1b[0m\n/__\\\n");
    test::write_file(home / "empty.txt", "");
    const EnvGuard home_env("HOME", home.path().string());
    const EnvGuard sudo_env("SUDO_USER", std::nullopt);
    const Art expected = {"\x1b[38;5;1m/\\\x1b[0m  ", "/__\\"};

    CaptureStderr();
    EXPECT_EQ(load_ascii_art("~/art.txt"), expected);
    EXPECT_EQ(load_ascii_art((home / "art.txt").string()), expected);
    EXPECT_EQ(load_ascii_art((home / "empty.txt").string()), Art{});
    EXPECT_EQ(GetCapturedStderr(), "");

    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(home.path());
    CaptureStderr();
    const Art relative = load_ascii_art("./art.txt");
    const std::string relative_err = GetCapturedStderr();
    std::filesystem::current_path(cwd);
    EXPECT_EQ(relative, expected);
    EXPECT_EQ(relative_err, "");
}

// Each failure message names the path with "~" already expanded. The latin1 file holds a byte
// sequence that the loader rejects as not UTF-8.
TEST(AsciiArt, UnreadableFilesGiveTheDefaultDrawingAndAMessage) {
    const TempDir home("dunefold-art");
    test::write_file(home / "latin1.txt", "caf\xE9\n");
    std::filesystem::create_directory(home / "folder");
    const EnvGuard home_env("HOME", home.path().string());
    const EnvGuard sudo_env("SUDO_USER", std::nullopt);
    const std::string base = home.path().string();

    struct Case {
        std::string ascii;
        std::string message;
    };
    const Case cases[] = {
        {"~/missing.txt", "Failed to load ASCII art from '" + base + "/missing.txt': No such file or directory\n"},
        {base + "/folder", "Failed to load ASCII art from '" + base + "/folder': Is a directory\n"},
        {base + "/latin1.txt",
         "Failed to load ASCII art from '" + base + "/latin1.txt': the file is not valid UTF-8 text\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ascii);
        CaptureStderr();
        EXPECT_EQ(load_ascii_art(c.ascii), pacman_default_art());
        EXPECT_EQ(GetCapturedStderr(), c.message);
    }
}

}  // namespace
}  // namespace dunefold::ui
