/*
 * Renders a set of configured screens through screen_text or plain_text and compares each result
 * with its stored golden file through expect_golden. Each Case pairs a golden name with a factory
 * that builds the configuration, the statistics and whether the plain listing is wanted. The
 * factory receives the fixture's temporary directory, so a case can first write files such as art
 * into it. The fixture points XDG_CACHE_HOME at that directory and guards SUDO_USER with no value
 * for every test. The NO_COLOR screen is drawn inside a death-test child, because the colour
 * decision is made once per process.
 */
#include "ui/screen.hpp"

#include "support/env_guard.hpp"
#include "golden.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace dunefold::ui {
namespace {

using config::TitleAlign;
using config::TitleConfig;
using config::TitleStyle;

// Every field is set so that each statistic has a value. The age of 200000 seconds reads as 2 days
// 7 hours: 172800 seconds make the days, 27200 are left, and that truncates to 7 hours. The disk
// stands at 75 of 100 GiB.
pacman::Stats full_stats() {
    pacman::Stats stats;
    stats.installed_count = 1234;
    stats.upgradable_count = 7;
    stats.last_update_secs = 200000;
    stats.download_size_mib = 123.456;
    stats.installed_size_mib = 456.789;
    // A negative net size is kept to check the sign, which is written as -12.35 MiB.
    stats.net_upgrade_size_mib = -12.345;
    stats.orphan_count = 3;
    stats.orphan_size_mib = 45.5;
    stats.cache_size_mib = 2048.125;
    stats.disk_used_bytes = 75ULL << 30;
    stats.disk_total_bytes = 100ULL << 30;
    stats.mirror_url = "https://mirror.example.org/archlinux";
    stats.mirror_sync_age_hours = 1.5;
    stats.pacman_version = "Pacman v7.0.0 - libalpm v15.0.0";
    return stats;
}

// Only the two counts and the mirror health have values.
pacman::Stats sparse_stats() { return pacman::Stats{}; }

// Builds a title from the given text, style and width. Width takes either a keyword string such as
// "content" or "title" or a fixed count, and alignment stays unset unless it is given.
TitleConfig title(std::string text, TitleStyle style, config::TitleWidth width,
                  std::optional<TitleAlign> align = std::nullopt) {
    TitleConfig t;
    t.text = std::move(text);
    t.style = style;
    t.width = std::move(width);
    t.align = align;
    return t;
}

// An embedded title with rounded caps, a thin line and separate text and line colours, shared by
// the box cases.
TitleConfig boxed(std::string text, config::TitleWidth width, std::optional<TitleAlign> align) {
    TitleConfig t = title(std::move(text), TitleStyle::Embedded, std::move(width), align);
    t.line = "─";
    t.left_cap = "╭";
    t.right_cap = "╮";
    t.text_color = "bright_cyan";
    t.line_color = "dark_grey";
    return t;
}

// plain selects plain_text instead of screen_text for this case.
struct Case {
    const char* golden;
    std::function<config::Config(const test::TempDir&)> make_config;
    pacman::Stats stats;
    bool plain = false;
};

std::vector<Case> cases() {
    return {
        {"small_logo_long_column",
         [](const test::TempDir&) {
             config::Config c;
             c.display.ascii = "PACMAN_SMALL";
             return c;
         },
         full_stats()},
        {"default_logo_short_column",
         [](const test::TempDir&) {
             config::Config c;
             c.display.ascii_color = "#FFAA00";
             // Three entries, one of them a blank line, give a column shorter than the default
             // logo.
             c.display.stats = {"installed", "newline", "colors_light"};
             return c;
         },
         full_stats()},
        {"no_logo_no_colour",
         [](const test::TempDir&) {
             config::Config c;
             c.display.ascii = "NONE";
             c.display.colors.label = "none";
             // A label colour of "none" writes labels without a colour, as the stat line tests
             // show, and the palette style is left empty.
             c.display.palette.style = "";
             c.display.stats = {"upgradable", "mirror_url", "colors_dark"};
             return c;
         },
         sparse_stats()},
        {"stacked_titles",
         [](const test::TempDir&) {
             config::Config c;
             c.display.ascii = "NONE";
             TitleConfig header = title("dunefold_ver", TitleStyle::Stacked, std::string("content"), TitleAlign::Center);
             header.padding = 2;
             header.line = "=-";
             header.text_color = "bright_cyan";
             header.line_color = "dark_grey";
             c.display.titles["header"] = header;
             TitleConfig narrow = title("pacman_ver", TitleStyle::Stacked, std::string("content"));
             narrow.padding = 1;  // the larger padding of header wins
             c.display.titles["narrow"] = narrow;
             TitleConfig fixed = title("Fixed", TitleStyle::Stacked, std::uint64_t{12}, TitleAlign::Right);
             fixed.padding = 5;  // a fixed width adds no indent
             fixed.text_color = "#00ff7f";
             c.display.titles["fixed"] = fixed;
             // Empty text with a fixed width of 6: a stacked title without text draws only its
             // rule.
             c.display.titles["rule"] = title("", TitleStyle::Stacked, std::uint64_t{6});
             // The "default" keyword resolves to the full pacman version line of full_stats.
             c.display.titles["own"] = title("default", TitleStyle::Stacked, std::string("title"));
             c.display.stats = {"title.header", "installed", "disk",         "title.narrow", "last_update",
                                "title.fixed",  "colors",    "title.rule",   "title.own"};
             return c;
         },
         full_stats()},
        {"embedded_titles",
         [](const test::TempDir&) {
             config::Config c;
             c.display.ascii = "NONE";
             TitleConfig box = boxed("Packages", std::string("content"), std::nullopt);
             box.padding = 1;
             c.display.titles["box"] = box;
             c.display.titles["left"] = boxed("left", std::uint64_t{24}, TitleAlign::Left);
             c.display.titles["right"] = boxed("right", std::uint64_t{24}, TitleAlign::Right);
             // A fixed width of 4 is narrower than the label, so the line runs past the width, as
             // the embedded title tests show.
             c.display.titles["tight"] = boxed("tight", std::uint64_t{4}, TitleAlign::Left);
             c.display.titles["own"] = boxed("own width", std::string("title"), std::nullopt);
             // A bare embedded title with no text and no caps, so it draws only the double line
             // across the width.
             TitleConfig bare = title("", TitleStyle::Embedded, std::string("content"));
             bare.line = "═";
             c.display.titles["bare"] = bare;
             // "title.missing" names no configured title. The screen is still drawn and the
             // warning goes to the log rather than stderr, which the test checks stays empty.
             c.display.stats = {"title.missing", "title.box", "installed", "upgradable", "title.left", "title.right",
                                "title.tight",   "title.own", "title.bare"};
             return c;
         },
         full_stats()},
        {"aligned_overrides_dots",
         [](const test::TempDir&) {
             config::Config c;
             c.display.ascii = "PACMAN_SMALL";
             c.display.ascii_color = "none";
             c.display.glyph = {" → ", "dark_grey", true};
             c.display.palette = {"dots", 1};
             c.display.colors.stat = "white";
             c.display.colors.overrides["installed"] = {"bright_magenta", std::nullopt};
             // For an ordinary statistic, a value override of "none" drops the value colour. For
             // disk and mirror_health the status colours stay, as the stat line tests show.
             c.display.colors.overrides["upgradable"] = {std::nullopt, "none"};
             c.display.colors.overrides["disk"] = {std::nullopt, "#5f87ff"};
             c.display.colors.overrides["mirror_health"] = {std::nullopt, "none"};
             // A label override replaces the default "Package Cache", and the disk path turns the
             // disk label into "Disk (/home)".
             c.display.labels["cache_size"] = "Cache";
             c.disk.path = "/home";
             c.display.stats = {"installed",        "upgradable", "download_size", "net_upgrade_size",
                                "orphaned_packages", "cache_size", "disk",          "mirror_health",
                                "colors"};
             return c;
         },
         full_stats()},
        {"ghosts_spaced",
         [](const test::TempDir&) {
             config::Config c;
             c.display.ascii = "NONE";
             c.display.palette = {"ghosts", 2};
             c.display.stats = {"colors", "installed"};
             return c;
         },
         sparse_stats()},
        {"text_cells",
         [](const test::TempDir&) {
             config::Config c;
             c.display.ascii = "NONE";
             c.display.palette = {"Blocks", 0};
             c.display.stats = {"colors_light", "installed"};
             return c;
         },
         sparse_stats()},
        {"art_file_with_colours",
         [](const test::TempDir& dir) {
             // The art file mixes colour sequences with a CRLF line ending, so the golden pins how
             // they sit beside the configured art colour. The file is written before its path goes
             // into the configuration.
             test::write_file(dir / "art.txt",
                              "\x1b[38;5;4m  /\\\x1b[0m\r\n"
                              " /\x1b[1m**\x1b[0m\\\n"
                              "/____\\ \x1b[38;5;2m~\x1b[0m\n");
             config::Config c;
             c.display.ascii = (dir / "art.txt").string();
             c.display.ascii_color = "cyan";
             c.display.stats = {"installed", "upgradable", "newline", "mirror_health", "installed"};
             return c;
         },
         sparse_stats()},
        {"plain_listing",
         [](const test::TempDir&) {
             config::Config c;
             c.display.glyph.align = true;
             // The plain listing gets boxed and stacked titles, an unknown title, the legacy
             // embedded title and a palette entry, so the golden pins how plain_text renders each
             // of them.
             c.display.titles["box"] = boxed("pacman_ver", std::string("content"), TitleAlign::Left);
             TitleConfig wide = title("Wide", TitleStyle::Stacked, std::uint64_t{10}, TitleAlign::Center);
             wide.line = "~";
             c.display.titles["wide"] = wide;
             c.display.title.text = "Legacy";
             c.display.title.style = TitleStyle::Embedded;
             c.display.stats = {"title.box",   "installed", "download_size", "disk",  "mirror_health", "newline",
                                "title.nope", "title.wide", "title",         "colors"};
             return c;
         },
         sparse_stats(), true},
    };
}

// m_dir is declared first because m_cache reads its path. Members are destroyed in reverse order,
// so the environment is restored before the directory goes.
class ScreenGolden : public testing::Test {
protected:
    test::TempDir m_dir{"dunefold-screen"};
    test::EnvGuard m_cache{"XDG_CACHE_HOME", m_dir.path().string()};
    test::EnvGuard m_sudo{"SUDO_USER", std::nullopt};
};

TEST_F(ScreenGolden, ScreensMatchTheirGoldenFiles) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.golden);
        const config::Config config = c.make_config(m_dir);
        // Warnings belong in the cache log, so anything written to stderr while drawing fails the
        // case.
        testing::internal::CaptureStderr();
        const std::string screen = c.plain ? plain_text(c.stats, config) : screen_text(c.stats, config);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        test::expect_golden(c.golden, screen);
    }
}

// NO_COLOR is read once per process, so the screen is drawn in a fresh one.
TEST_F(ScreenGolden, NoColorStripsColourParameters) {
    // The threadsafe style re-runs the test binary for the child, so the colour decision is made
    // afresh after NO_COLOR is set there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Case small = cases().front();
    // The child decides its own exit code from HasFailure, because its expectation failures are
    // not reported to the parent. The empty pattern accepts any stderr.
    EXPECT_EXIT(
        {
            ::setenv("NO_COLOR", "1", 1);
            const std::string screen = screen_text(small.stats, small.make_config(m_dir));
            test::expect_golden("no_color", screen);
            const int status = testing::Test::HasFailure() ? 1 : 0;
            std::filesystem::remove_all(m_dir.path());  // exit() skips the fixture's cleanup
            std::exit(status);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace dunefold::ui
