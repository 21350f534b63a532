/*
 * Checks the keywords of title_text, how fill repeats a line pattern, the natural width of a
 * title, and title_lines for the stacked and embedded styles across alignment, width and colours.
 * Expected lines are written plainly and then given the bold and reset around the label text.
 */
#include "ui/title.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dunefold::ui {
namespace {

using config::TitleAlign;
using config::TitleStyle;

const std::string k_bold = "\x1b[1m";
const std::string k_reset = "\x1b[0m";

TEST(Title, TextKeywords) {
    pacman::Stats with_version;
    with_version.pacman_version = "Pacman v7.0.0 - libalpm v15.0.0";
    pacman::Stats without_version;
    pacman::Stats odd_version;
    odd_version.pacman_version = "  Pacman v7.1.0   -  extra  ";

    struct Case {
        const char* text;
        const pacman::Stats* stats;
        const char* expected;
    };
    // "default" gives the whole pacman version line, or the program name when there is none.
    // "pacman_ver" keeps the part before the dash with outer spaces trimmed, or else "Pacman".
    // Keywords match exactly, so "Default" is literal text.
    const Case cases[] = {
        {"default", &with_version, "Pacman v7.0.0 - libalpm v15.0.0"},
        {"default", &without_version, "dunefold 1.1.0"},
        {"pacman_ver", &with_version, "Pacman v7.0.0"},
        {"pacman_ver", &without_version, "Pacman"},
        {"pacman_ver", &odd_version, "Pacman v7.1.0"},
        {"dunefold_ver", &with_version, "dunefold 1.1.0"},
        {"Default", &with_version, "Default"},
        {"", &with_version, ""},
        {"My box", &with_version, "My box"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(title_text(c.text, *c.stats), c.expected);
    }
}

TEST(Title, FillRepeatsTheLineCharacters) {
    EXPECT_EQ(fill("─", 5), "─────");
    // The pattern is repeated by characters and cut at the count: 5 of "=-" gives "=-=-=".
    EXPECT_EQ(fill("=-", 5), "=-=-=");
    EXPECT_EQ(fill("", 3), "---");
    EXPECT_EQ(fill("═╪", 0), "");
}

TEST(Title, NaturalWidth) {
    config::TitleConfig title;
    EXPECT_EQ(title_natural_width(title, "abc"), 3u);
    title.style = TitleStyle::Embedded;
    title.left_cap = "╭";
    title.right_cap = "╮─";
    // Embedded width is the caps, one line character on each side and the label with its spaces: 1
    // + 2 + 1 + 5 + 1 = 10. Without text, the caps and one line character give 4.
    EXPECT_EQ(title_natural_width(title, "abc"), 10u);
    EXPECT_EQ(title_natural_width(title, ""), 4u);
}

TEST(Title, StackedLinesByAlignment) {
    struct Case {
        std::optional<TitleAlign> align;
        std::string text;
        std::size_t width;
        std::string text_line;
    };
    // Center puts the odd space on the right, and a text wider than the width is kept whole.
    // Widths count characters, so "äöü" in 5 gets one space on each side.
    const Case cases[] = {
        {std::nullopt, "abc", 7, "abc    "},
        {TitleAlign::Left, "abc", 7, "abc    "},
        {TitleAlign::Center, "abc", 7, "  abc  "},
        {TitleAlign::Center, "abc", 8, "  abc   "},
        {TitleAlign::Right, "abc", 7, "    abc"},
        {TitleAlign::Right, "abcdef", 4, "abcdef"},
        {TitleAlign::Center, "äöü", 5, " äöü "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text_line);
        config::TitleConfig title;
        title.align = c.align;
        title.line = "=";
        EXPECT_EQ(title_lines(title, c.text, c.width, std::nullopt, std::nullopt),
                  (std::vector<std::string>{k_bold + c.text_line + k_reset, std::string(c.width, '=')}));
    }
}

TEST(Title, StackedColoursAndEmptyText) {
    config::TitleConfig title;
    const color::Color yellow = color::Indexed{11};
    const color::Color grey = color::Indexed{8};
    EXPECT_EQ(title_lines(title, "ab", 3, yellow, grey),
              (std::vector<std::string>{"\x1b[38;5;11m" + k_bold + "ab " + k_reset, "\x1b[38;5;8m---\x1b[39m"}));
    // Without text only the rule is drawn, in dashes when no line is set and with no colour when
    // none is given.
    EXPECT_EQ(title_lines(title, "", 4, yellow, std::nullopt), (std::vector<std::string>{"----"}));
}

TEST(Title, EmbeddedLinesByAlignment) {
    struct Case {
        const char* name;
        std::optional<TitleAlign> align;
        std::size_t width;
        std::string left_cap;
        std::string right_cap;
        std::string expected;  // the label " abc " stands for its bold form
    };
    // The width includes the caps. At 15, the caps take 2 and " abc " takes 5, leaving 8 split 4
    // and 4; at 14 the odd one goes right. When too narrow, left keeps one line character before
    // the label, right keeps one after, and center keeps none.
    const Case cases[] = {
        {"center by default", std::nullopt, 15, "╭", "╮", "╭──── abc ────╮"},
        {"left", TitleAlign::Left, 15, "╭", "╮", "╭─ abc ───────╮"},
        {"right", TitleAlign::Right, 15, "╭", "╮", "╭─────── abc ─╮"},
        {"odd spare", TitleAlign::Center, 14, "╭", "╮", "╭─── abc ────╮"},
        {"too narrow, left", TitleAlign::Left, 4, "╭", "╮", "╭─ abc ╮"},
        {"too narrow, right", TitleAlign::Right, 4, "╭", "╮", "╭ abc ─╮"},
        {"too narrow, center", TitleAlign::Center, 4, "╭", "╮", "╭ abc ╮"},
        {"narrower than the caps", TitleAlign::Left, 1, "[[", "]]", "[[─ abc ]]"},
        {"no caps", TitleAlign::Left, 8, "", "", "─ abc ──"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config::TitleConfig title;
        title.style = TitleStyle::Embedded;
        title.align = c.align;
        title.line = "─";
        title.left_cap = c.left_cap;
        title.right_cap = c.right_cap;
        std::string expected = c.expected;
        // Only the label is bolded in the expected line.
        expected.replace(expected.find(" abc "), 5, k_bold + " abc " + k_reset);
        EXPECT_EQ(title_lines(title, "abc", c.width, std::nullopt, std::nullopt), std::vector<std::string>{expected});
    }
}

TEST(Title, EmbeddedWithoutTextAndWithColours) {
    config::TitleConfig title;
    title.style = TitleStyle::Embedded;
    title.line = "─";
    EXPECT_EQ(title_lines(title, "", 10, std::nullopt, std::nullopt),
              std::vector<std::string>{"──────────"});

    title.left_cap = "<";
    title.right_cap = ">";
    const color::Color cyan = color::Indexed{6};
    const color::Color red = color::Indexed{1};
    const std::string c6 = "\x1b[38;5;6m";
    const std::string off = "\x1b[39m";
    // Each cap and each fill carries the line colour on its own.
    EXPECT_EQ(title_lines(title, "", 5, red, cyan),
              std::vector<std::string>{c6 + "<" + off + c6 + "───" + off + c6 + ">" + off});
    title.align = TitleAlign::Right;
    // At width 7 the one spare character goes after the label, and the empty left fill is still
    // wrapped in the line colour.
    EXPECT_EQ(title_lines(title, "ab", 7, red, cyan),
              std::vector<std::string>{c6 + "<" + off + c6 + "" + off + "\x1b[38;5;1m" + k_bold + " ab " + k_reset +
                                       c6 + "─" + off + c6 + ">" + off});
}

}  // namespace
}  // namespace dunefold::ui
