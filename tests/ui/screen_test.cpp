/*
 * Checks the warnings that building a screen writes to the log under XDG_CACHE_HOME, the layout
 * text_screen gives art and lines, and that oversized widths are held back. The fixture gives each
 * test its own cache directory and clears SUDO_USER. logged reads the log back as bare messages.
 */
#include "ui/screen.hpp"

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "ui/ascii_art.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace dunefold::ui {
namespace {

// The warning log goes to a private cache directory.
class ScreenTest : public testing::Test {
protected:
    // The messages of the warning log, without their time stamps.
    std::vector<std::string> logged() const {
        std::vector<std::string> messages;
        std::istringstream in(test::read_file(m_cache.path() / "dunefold/dunefold.log"));
        for (std::string line; std::getline(in, line);) {
            // Each log line starts with a stamp closed by "] ". Everything after it is kept, and a
            // line without a stamp is kept whole.
            const auto end_of_stamp = line.find("] ");
            messages.push_back(end_of_stamp == std::string::npos ? line : line.substr(end_of_stamp + 2));
        }
        return messages;
    }

    test::TempDir m_cache{"dunefold-cache"};
    test::EnvGuard m_cache_env{"XDG_CACHE_HOME", m_cache.path().string()};
    test::EnvGuard m_sudo{"SUDO_USER", std::nullopt};
};

TEST_F(ScreenTest, UnknownAndDeprecatedTitlesAreLogged) {
    config::Config config;
    config.display.titles["known"].text = "Known";
    config.display.title.text = "Old";
    // "Title" is not a key, so it is logged as an unknown stat and dropped. Each "title" entry
    // draws the legacy title and logs its own deprecation. Each underline has as many dashes as
    // its text: five for Known, three for Old.
    config.display.stats = {"title.unknown", "title.known", "title", "Title", "title"};

    EXPECT_EQ(information_lines(pacman::Stats{}, config),
              (std::vector<std::string>{"\x1b[38;5;11m\x1b[1mKnown\x1b[0m", "-----", "\x1b[38;5;11m\x1b[1mOld\x1b[0m",
                                        "---", "\x1b[38;5;11m\x1b[1mOld\x1b[0m", "---"}));
    const std::string deprecated = "WARN: Deprecated: [display.title] config. Use [display.titles.{name}] instead.";
    // The list is interpreted before anything is measured.
    EXPECT_EQ(logged(), (std::vector<std::string>{"WARN: unknown stat: Title",
                                                  "WARN: Title 'unknown' not found in config", deprecated,
                                                  deprecated}));
}

TEST_F(ScreenTest, PlainListingLogsTheSameWarnings) {
    config::Config config;
    config.display.stats = {"title.unknown", "title"};
    // The legacy title's text gives "dunefold 1.1.0" here, underlined with its 14 dashes, and the
    // unknown title adds no line.
    EXPECT_EQ(plain_text(pacman::Stats{}, config), "dunefold 1.1.0\n--------------\n");
    EXPECT_EQ(logged(),
              (std::vector<std::string>{"WARN: Title 'unknown' not found in config",
                                        "WARN: Deprecated: [display.title] config. Use [display.titles.{name}] instead."}));
}

TEST_F(ScreenTest, EmptyListBesideTheDefaultLogo) {
    config::Config config;
    config.display.stats.clear();
    std::string expected = "\n";
    for (const auto& line : pacman_default_art()) {
        // Each logo line gets one space in front, the art colour around it and three spaces after
        // it, even with nothing beside it.
        expected += " \x1b[38;5;3m" + line + "\x1b[39m   \n";
    }
    expected += "\n";
    EXPECT_EQ(screen_text(pacman::Stats{}, config), expected);
    EXPECT_TRUE(logged().empty());
}

TEST(TextScreen, LayoutOfArtAndLines) {
    struct Case {
        const char* name;
        Art art;
        std::optional<color::Color> art_color;
        std::vector<std::string> lines;
        std::string expected;
    };
    // Art lines get one leading space and three trailing spaces. A line without art is as wide as
    // the visible art, escapes not counted. In "longer column" the spare line is one space, two
    // for "xy" and three more, then "3". Without art the lines stand alone and the colour goes
    // unused.
    const Case cases[] = {
        {"no art", {}, color::Indexed{3}, {"a", "", "b"}, "\na\n\nb\n\n"},
        {"no art, no lines", {}, std::nullopt, {}, "\n\n"},
        {"longer column", {"xy", "z"}, std::nullopt, {"1", "2", "3"}, "\n xy   1\n z   2\n      3\n\n"},
        {"longer art", {"xy", "zz", "ww"}, color::Indexed{1}, {"1"},
         "\n \x1b[38;5;1mxy\x1b[39m   1\n \x1b[38;5;1mzz\x1b[39m   \n \x1b[38;5;1mww\x1b[39m   \n\n"},
        {"spare lines as wide as the visible art", {"\x1b[1mab\x1b[0m"}, std::nullopt, {"1", "2"},
         "\n \x1b[1mab\x1b[0m   1\n      2\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_screen(c.art, c.art_color, c.lines), c.expected);
    }
}


// The file accepts any 64-bit width, padding or spacing; drawing one must not
// try to build a line of that many characters.
TEST_F(ScreenTest, HugeConfiguredWidthsAreHeldToAScreenSize) {
    // The largest signed 64-bit value.
    constexpr std::uint64_t k_huge = 9223372036854775807ULL;
    config::Config config;
    config.display.titles["wide"].width = k_huge;
    config.display.titles["padded"].width = std::string("content");
    config.display.titles["padded"].padding = k_huge;
    config.display.palette.spacing = k_huge;
    config.display.stats = {"title.wide", "title.padded", "installed", "colors"};

    const auto lines = information_lines(pacman::Stats{}, config);

    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        // Any line under a mebibyte counts as held to a screen size.
        EXPECT_LT(line.size(), 1U << 20);
    }
}

}  // namespace
}  // namespace dunefold::ui
