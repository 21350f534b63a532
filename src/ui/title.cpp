/*
 * Draws headings in two styles and reports the width a heading wants. title_text resolves keywords
 * into text. title_natural_width feeds information_lines' measuring pass. title_lines draws at a
 * target width: stacked gives an optional aligned text line and a rule, while embedded places
 * caps, rule segments and the bold padded text on one line. Alignment defaults to left for stacked
 * titles and to centre otherwise.
 */
#include "ui/title.hpp"

#include "util/utf8.hpp"

namespace dunefold::ui {

namespace {

using config::TitleAlign;

// Trims ASCII whitespace at both ends; all-blank text gives an empty view.
std::string_view trim(std::string_view text) {
    constexpr std::string_view k_blanks = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(k_blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(k_blanks) - first + 1);
}

// An explicit align wins over the style default.
TitleAlign effective_align(const config::TitleConfig& title) {
    if (title.align) {
        return *title.align;
    }
    return title.style == config::TitleStyle::Stacked ? TitleAlign::Left : TitleAlign::Center;
}

// Text as wide as or wider than the target is returned unpadded. For example, width 10 with "abcd"
// centred gives 3 blanks, the text, then 3 blanks; with an odd spare of 5, the extra blank goes
// after.
std::string stacked_text_line(std::string_view text, std::size_t width, TitleAlign align) {
    const std::size_t count = util::char_count(text);
    if (count >= width) {
        return std::string(text);
    }
    const std::size_t spare = width - count;
    std::size_t before = 0;
    if (align == TitleAlign::Right) {
        before = spare;
    } else if (align == TitleAlign::Center) {
        before = spare / 2;
    }
    return std::string(before, ' ') + std::string(text) + std::string(spare - before, ' ');
}

std::string embedded_line(const config::TitleConfig& title, std::string_view text, std::size_t width,
                          const std::optional<color::Color>& text_color,
                          const std::optional<color::Color>& line_color) {
    const std::size_t caps = util::char_count(title.left_cap) + util::char_count(title.right_cap);
    // If the caps exceed the width, inner is 0, and the line is just the caps plus any label.
    const std::size_t inner = width < caps ? 0 : width - caps;
    std::string line = color::fg(title.left_cap, line_color);
    if (text.empty()) {
        line += color::fg(fill(title.line, inner), line_color);
    } else {
        const std::string label = " " + std::string(text) + " ";
        const std::size_t label_count = util::char_count(label);
        // For example, inner 20 with " Info " (6) leaves spare 14: centre gives 7 and 7, left
        // gives 1 and 13, right gives 13 and 1. A label wider than inner leaves no rule, and the
        // line overruns the width.
        const std::size_t spare = inner < label_count ? 0 : inner - label_count;
        std::size_t left = 0;
        std::size_t right = 0;
        switch (effective_align(title)) {
            case TitleAlign::Left:
                left = 1;
                right = spare == 0 ? 0 : spare - 1;
                break;
            case TitleAlign::Center:
                left = spare / 2;
                right = spare - spare / 2;
                break;
            case TitleAlign::Right:
                left = spare == 0 ? 0 : spare - 1;
                right = 1;
                break;
        }
        line += color::fg(fill(title.line, left), line_color);
        line += color::fg_bold(label, text_color);
        line += color::fg(fill(title.line, right), line_color);
    }
    line += color::fg(title.right_cap, line_color);
    return line;
}

}  // namespace

std::string title_text(const std::string& text, const pacman::Stats& stats) {
    if (text == "default") {
        // "default" gives the whole version line, or the program title when the version is absent.
        return stats.pacman_version.value_or(std::string(k_program_title));
    }
    if (text == "pacman_ver") {
        if (!stats.pacman_version) {
            return "Pacman";
        }
        const std::string& version = *stats.pacman_version;
        // The part before " - ", trimmed; without a separator, the whole version line is kept.
        const std::size_t separator = version.find(" - ");
        if (separator == std::string::npos) {
            return version;
        }
        return std::string(trim(std::string_view(version).substr(0, separator)));
    }
    if (text == "dunefold_ver") {
        return std::string(k_program_title);
    }
    return text;
}

std::string fill(std::string_view line, std::size_t count) {
    if (line.empty()) {
        return std::string(count, '-');
    }
    // Repeats by code point, so multibyte rule characters stay whole. For example, "=-" with count
    // 5 gives "=-=-=".
    const std::u32string pattern = util::to_code_points(line);
    std::string rule;
    for (std::size_t i = 0; i < count; ++i) {
        util::append_utf8(rule, pattern[i % pattern.size()]);
    }
    return rule;
}

std::size_t title_natural_width(const config::TitleConfig& title, std::string_view text) {
    const std::size_t count = util::char_count(text);
    if (title.style == config::TitleStyle::Stacked) {
        return count;
    }
    const std::size_t caps = util::char_count(title.left_cap) + util::char_count(title.right_cap);
    // Reserves two blanks around the text and one rule character on each side. For example, caps
    // "[" and "]" with "Info" give 2+4+4=10, which embedded_line draws with one rule character on
    // each side.
    return text.empty() ? caps + 1 : caps + count + 4;
}

std::vector<std::string> title_lines(const config::TitleConfig& title, std::string_view text,
                                     std::size_t width, const std::optional<color::Color>& text_color,
                                     const std::optional<color::Color>& line_color) {
    if (title.style == config::TitleStyle::Embedded) {
        return {embedded_line(title, text, width, text_color, line_color)};
    }
    std::vector<std::string> lines;
    // A stacked title with empty text draws only its rule.
    if (!text.empty()) {
        lines.push_back(color::fg_bold(stacked_text_line(text, width, effective_align(title)), text_color));
    }
    lines.push_back(color::fg(fill(title.line, width), line_color));
    return lines;
}

}  // namespace dunefold::ui
