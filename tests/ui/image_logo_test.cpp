/*
 * Runs the whole image-logo path end to end on a fake terminal. build_image_screen is called
 * inside the forked child with a fresh home that holds a WebP logo and a text file. The test then
 * reads back both the screen the child returned and the warning log written under that home. Each
 * case expects either a drawing with its protocol's introducer beside the given lines and an empty
 * log, or no screen and exactly one log line ending in the expected warning.
 */
#include "support/temp_dir.hpp"
#include "ui/image_fake_terminal.hpp"
#include "ui/image_module.hpp"
#include "ui/image_pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace dunefold::ui {
namespace {

namespace fs = std::filesystem;

// The module built beside the test binary; the not-installed case passes a path that does not
// exist instead.
const fs::path k_module = fs::path(DUNEFOLD_BINARY).parent_path() / k_image_module_file;

// One run of the image logo on a fake terminal, as the program does it, with
// its warning log in a fresh home.
struct LogoRun {
    // Set only when the child returned a screen.
    std::optional<std::string> screen;
    std::string log;
    std::string home;
};

LogoRun show_on(const test::FakeTerminal& terminal, const std::string& configured,
                const std::vector<fs::path>& module_candidates, const std::optional<std::string>& term_program,
                const std::vector<std::string>& lines) {
    const test::TempDir home("dunefold-image-home");
    test::write_file(home / "logo.webp", test::read_file(fs::path(DUNEFOLD_SOURCE_DIR) / "tests/ui/fixtures/lossy.webp"));
    test::write_file(home / "notes.txt", "not a picture\n");
    // These environment changes happen in the forked child, so the test process keeps its own
    // HOME. With XDG_CACHE_HOME and SUDO_USER unset, the log is looked for under the temporary
    // home's .cache.
    const auto run = test::run_on_fake_terminal(terminal, [&] {
        ::setenv("HOME", home.path().c_str(), 1);
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("SUDO_USER");
        ImageEnvironment environment;
        environment.term_program = term_program;
        environment.module_candidates = module_candidates;
        const auto screen = build_image_screen(configured, lines, environment);
        // The prefix tells an empty screen apart from no screen at all.
        return screen ? "SCREEN:" + *screen : std::string("NONE");
    });
    LogoRun out;
    if (run.result.rfind("SCREEN:", 0) == 0) {
        // 7 is the length of the SCREEN: prefix.
        out.screen = run.result.substr(7);
    }
    out.log = test::read_file(home / ".cache/dunefold/dunefold.log");
    out.home = home.path().string();
    return out;
}

TEST(ImageLogo, DrawsOrLogsWhyNot) {
    // 800 x 480 pixels over 80 x 24 cells gives the Sixel terminal 10 x 20 cells. The kitty
    // terminal reports 20;10 instead and has no pixel size.
    const test::FakeTerminal sixel{"63;1;2;4", std::nullopt, std::nullopt, 800, 480};
    const test::FakeTerminal kitty{"62", "OK", "20;10", 0, 0};
    const test::FakeTerminal plain{"64;1;2;6;22", std::nullopt, std::nullopt, 0, 0};
    struct Case {
        const char* name;
        test::FakeTerminal terminal;
        std::string configured;
        std::vector<fs::path> modules;
        std::optional<std::string> term_program;
        std::string_view introducer;  // empty: falls back
        std::string warning;          // "{home}" stands for the home
        // Three lines with a blank one between them, used unless a case gives its own.
        std::vector<std::string> lines = {"Installed  1234", "", "Orphans  2"};
    };
    // The last two cases share lines made of an empty string and coloured spaces. Sixel is
    // expected to give up with a warning, while kitty still draws.
    const Case cases[] = {
        {"Sixel terminal", sixel, "~/logo.webp", {k_module}, std::nullopt, "\x1bP", ""},
        {"kitty terminal", kitty, "~/logo.webp", {k_module}, std::nullopt, "\x1b_G", ""},
        {"iTerm by name", plain, "~/logo.webp", {k_module}, "iTerm.app", "\x1b]1337;", ""},
        {"no graphics", plain, "~/logo.webp", {k_module}, std::nullopt, "",
         "WARN: No supported image protocol detected, falling back to ASCII\n"},
        {"missing file", sixel, "~/missing.png", {k_module}, std::nullopt, "",
         "WARN: Failed to load image '{home}/missing.png': No such file or directory\n"},
        {"not an image", sixel, "~/notes.txt", {k_module}, std::nullopt, "",
         "WARN: Failed to load image '{home}/notes.txt': unsupported image format (PNG, JPEG and WebP are read)\n"},
        {"image support not installed", sixel, "~/logo.webp", {"/nonexistent/dunefold-image.so"}, std::nullopt, "",
         "WARN: Failed to load image '{home}/logo.webp': image module not found (looked for "
         "/nonexistent/dunefold-image.so)\n"},
        {"a Sixel image beside lines that all look blank", sixel, "~/logo.webp", {k_module}, std::nullopt, "",
         "WARN: Image rendering failed: the drawing looks blank beside no visible text, falling back to ASCII\n",
         {"", "\x1b[48;5;1m   \x1b[49m"}},
        {"a kitty image beside lines that all look blank", kitty, "~/logo.webp", {k_module}, std::nullopt, "\x1b_G",
         "", {"", "\x1b[48;5;1m   \x1b[49m"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogoRun run = show_on(c.terminal, c.configured, c.modules, c.term_program, c.lines);
        if (c.introducer.empty()) {
            EXPECT_FALSE(run.screen);
            std::string warning = c.warning;
            // Only the first {home} is replaced, which is all any warning here holds.
            if (const auto at = warning.find("{home}"); at != std::string::npos) {
                warning.replace(at, 6, run.home);
            }
            ASSERT_GE(run.log.size(), warning.size());
            EXPECT_EQ(run.log.substr(run.log.size() - warning.size()), warning);
            // Exactly one newline means the warning is the only line written.
            EXPECT_EQ(std::count(run.log.begin(), run.log.end(), '\n'), 1);
        } else {
            ASSERT_TRUE(run.screen) << run.log;
            ASSERT_GT(run.screen->size(), 4u) << *run.screen;
            EXPECT_EQ(run.log, "");
            const std::string& screen = *run.screen;
            EXPECT_NE(screen.find(c.introducer), std::string::npos);
            // The screen starts with a newline and a one-space indent, right before the first
            // escape.
            EXPECT_EQ(screen.rfind("\n \x1b[", 0), 0u);
            for (const std::string& line : c.lines) {
                EXPECT_NE(screen.find(line), std::string::npos) << line;
            }
            // The last 9 bytes: restore the cursor, re-enable line wrap, then two newlines.
            EXPECT_EQ(screen.substr(screen.size() - 9), "\x1b" "8\x1b[?7h\n\n");
        }
    }
}

}  // namespace
}  // namespace dunefold::ui
