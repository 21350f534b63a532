/*
 * Guards the built-in default configuration text. It must equal the data file in the source tree
 * byte for byte, keep an exact size and line layout, contain the pieces a migration replaces, and
 * parse back to its own settings.
 */
#include "config/config.hpp"
#include "config/config_mapping.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace dunefold::config {
namespace {

// Cuts the text at each newline and drops the empty piece after the last one. The text must end in
// '\n', which the test asserts before calling.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(DefaultTemplate, EmbeddedTextIsTheDataFileByteForByte) {
    // Binary mode keeps the bytes exactly as stored, so line endings are compared too.
    std::ifstream in(std::string(DUNEFOLD_SOURCE_DIR) + "/src/config/default_config.toml", std::ios::binary);
    ASSERT_TRUE(in) << "cannot open the data file";
    std::ostringstream file;
    file << in.rdbuf();
    EXPECT_EQ(DEFAULT_CONFIG_TEMPLATE, file.str());
}

TEST(DefaultTemplate, HasItsExactShape) {
    const std::string_view text = DEFAULT_CONFIG_TEMPLATE;
    EXPECT_EQ(text.size(), 3083u);
    ASSERT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 107);
    EXPECT_EQ(text.find('\r'), std::string_view::npos);

    const auto lines = split_lines(text);
    ASSERT_EQ(lines.size(), 107u);
    // Indexes are zero-based, so lines[40] is the 41st line. Trailing spaces are part of the
    // expected text.
    EXPECT_EQ(lines[40], "spacing = 0 ");
    EXPECT_NE(lines[36].find("\"ghosts\" (\xF3\xB0\x8A\xA0 nerd font)"), std::string::npos) << lines[36];
    EXPECT_EQ(lines[69], "#   style       = \"stacked\" | \"embedded\" ");
    for (const std::size_t empty : {84u, 85u, 97u, 98u}) {
        EXPECT_EQ(lines[empty], "") << "line " << empty + 1;
    }
}

// The ascii setting must appear exactly once. The stats array must close with ']' on a line of its
// own: the three bytes starting one before that ']' must be newline, ']', newline.
TEST(DefaultTemplate, HoldsWhatTheMigrationReplaces) {
    const std::string_view text = DEFAULT_CONFIG_TEMPLATE;
    const std::string_view ascii = "ascii = \"PACMAN_DEFAULT\"";
    const auto first = text.find(ascii);
    ASSERT_NE(first, std::string_view::npos);
    EXPECT_EQ(text.find(ascii, first + 1), std::string_view::npos);
    const auto stats = text.find("stats = [");
    ASSERT_NE(stats, std::string_view::npos);
    EXPECT_EQ(text.substr(text.find(']', stats) - 1, 3), "\n]\n");
}

TEST(DefaultTemplate, MapsToItsOwnSettings) {
    const auto result = parse_config(DEFAULT_CONFIG_TEMPLATE);
    ASSERT_TRUE(result.ok()) << result.error();
    const Config& config = result.value();
    const std::vector<std::string> stats = {
        "title.header",      "installed",      "upgradable",       "last_update",
        "download_size",     "installed_size", "net_upgrade_size", "disk",
        "orphaned_packages", "cache_size",     "mirror_url",       "mirror_health",
        "newline",           "colors",
    };
    EXPECT_EQ(config.display.stats, stats);
    // These values differ from the built-in defaults (spacing 1, empty colours), so the checks
    // show they come from the template.
    EXPECT_EQ(config.display.palette.spacing, 0u);
    EXPECT_EQ(config.display.glyph.color, "none");
    EXPECT_EQ(config.display.colors.stat, "none");
    EXPECT_TRUE(config.display.colors.overrides.empty());
    ASSERT_EQ(config.display.titles.count("header"), 1u);
    EXPECT_EQ(config.display.titles.at("header").width, TitleWidth(std::string("title")));
    EXPECT_EQ(config.cache.ttl_minutes, 15u);
    EXPECT_EQ(config.disk.path, "/");
}

}  // namespace
}  // namespace dunefold::config
