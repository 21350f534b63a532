/*
 * Builds the information column and sets it beside the ASCII art, or lays out a bare listing for
 * debug mode. information_lines parses `display.stats` once and computes one label width shared by
 * all stat lines. It then runs two passes. The measuring pass resolves each title once and finds
 * the widest element and the content indent. The drawing pass reuses those resolved titles, so
 * lookup warnings are logged once per title. text_screen joins art and lines row by row, and
 * screen_text feeds it the configured art and colour. plain_text walks the same entries without
 * indent or logo.
 */
#include "ui/screen.hpp"

#include "config/stat_entry.hpp"
#include "ui/palette.hpp"
#include "ui/stat_line.hpp"
#include "ui/title.hpp"
#include "ui/width_limit.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

#include <algorithm>

namespace dunefold::ui {

namespace {

constexpr std::string_view k_deprecated_title =
    "Deprecated: [display.title] config. Use [display.titles.{name}] instead.";

// The warning logged when a named title has no entry in `display.titles`.
std::string missing_title_message(const std::string& name) {
    return "Title '" + name + "' not found in config";
}

// A title entry after lookup: the configuration it draws and its resolved text.
struct ResolvedTitle {
    const config::TitleConfig* title = nullptr;  // null: an unknown name, drawn as nothing
    std::string text;
};

// The title an entry draws, with the warnings that lookup gives.
ResolvedTitle resolve_title(const config::StatEntry& entry, const config::Config& config,
                            const pacman::Stats& stats) {
    // Every call logs its warnings again, which is why information_lines resolves each title only
    // once. A missing name returns a default ResolvedTitle with a null title and empty text, so
    // callers draw nothing for it. Any entry that is not a NamedTitle takes the else branch and
    // falls back to `display.title`; callers only pass title entries here.
    const config::TitleConfig* title = nullptr;
    if (const auto* named = std::get_if<config::NamedTitle>(&entry)) {
        const auto it = config.display.titles.find(named->name);
        if (it == config.display.titles.end()) {
            util::log_warning(missing_title_message(named->name));
            return {};
        }
        title = &it->second;
    } else {
        util::log_warning(k_deprecated_title);
        title = &config.display.title;
    }
    // The configured text goes through title_text, so keywords such as "default" become their
    // resolved strings.
    return {title, title_text(title->text, stats)};
}

bool is_title(const config::StatEntry& entry) {
    return std::holds_alternative<config::NamedTitle>(entry) || std::holds_alternative<config::LegacyTitle>(entry);
}

// Only the exact string "content" counts; a numeric width or any other text gives false.
bool is_content_width(const config::TitleWidth& width) {
    const auto* text = std::get_if<std::string>(&width);
    return text != nullptr && *text == "content";
}

// A fixed width as given; "content" the content width; any other text the
// text's own width, at least 1.
std::size_t target_width(const config::TitleWidth& width, std::string_view text,
                         std::optional<std::size_t> content_width) {
    // A fixed width is capped by held_width, so 10000 becomes 4096. With no content width, as in
    // plain_text, "content" falls through to the text width. For example, "Info" gives 4, and
    // empty text gives 1.
    if (const auto* fixed = std::get_if<std::uint64_t>(&width)) {
        return held_width(*fixed);
    }
    if (content_width && is_content_width(width)) {
        return *content_width;
    }
    return std::max<std::size_t>(util::char_count(text), 1);
}

void append(std::vector<std::string>& lines, std::vector<std::string> more) {
    lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

std::vector<std::string> information_lines(const pacman::Stats& stats, const config::Config& config) {
    // The label width is shared by every stat line, so all glyphs start in the same column.
    const auto entries = config::parse_stat_entries(config.display.stats);
    const std::size_t labels = label_width(entries, config);

    // Measuring pass: the widest element and the content indent.
    std::vector<ResolvedTitle> titles(entries.size());
    std::size_t widest = 0;
    std::size_t indent = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (const auto* statistic = std::get_if<config::Statistic>(&entry)) {
            widest = std::max(widest, stat_line_width(statistic->kind, labels, config, stats));
        } else if (is_title(entry)) {
            titles[i] = resolve_title(entry, config, stats);
            if (const auto* title = titles[i].title) {
                widest = std::max(widest, title_natural_width(*title, titles[i].text));
                // Only titles with "content" width add padding to the indent. The largest padding
                // wins, capped at 4096.
                if (is_content_width(title->width)) {
                    indent = std::max(indent, held_width(title->padding));
                }
            }
        } else if (std::holds_alternative<config::PaletteRow>(entry)) {
            widest = std::max(widest, palette_row_width(config.display.palette));
        }
    }
    // The indent is counted on both sides. For example, widest 30 and indent 2 give 34, so a
    // "content" title spans the indented content plus its padding.
    const std::size_t content_width = widest + 2 * indent;

    // Drawing pass.
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (const auto* statistic = std::get_if<config::Statistic>(&entry)) {
            // Stat lines and palette rows are indented; titles are drawn unindented at their
            // target width.
            lines.push_back(stat_line(statistic->kind, labels, indent, config, stats));
        } else if (is_title(entry)) {
            if (const auto* title = titles[i].title) {
                const std::string& text = titles[i].text;
                append(lines, title_lines(*title, text, target_width(title->width, text, content_width),
                                          color::parse_color(title->text_color),
                                          color::parse_color(title->line_color)));
            }
        } else if (const auto* row = std::get_if<config::PaletteRow>(&entry)) {
            append(lines, palette_rows(row->kind, config.display.palette, indent));
        } else {
            // Any other entry kind draws as an empty line.
            lines.emplace_back();
        }
    }
    return lines;
}

std::string text_screen(const Art& art, const std::optional<color::Color>& art_color,
                        const std::vector<std::string>& lines) {
    // The screen always starts with one empty line and ends with another.
    std::string screen = "\n";
    if (art.empty()) {
        for (const auto& line : lines) {
            screen += line;
            screen += '\n';
        }
    } else {
        // Rows past the art's end use blanks as wide as the art, so the information column keeps
        // its position. If the art is longer than the lines, its rows end after the three-blank
        // gap.
        const std::string spare(art_width(art), ' ');
        const std::size_t rows = std::max(art.size(), lines.size());
        for (std::size_t i = 0; i < rows; ++i) {
            const std::string& art_part = i < art.size() ? art[i] : spare;
            screen += ' ';
            // The colour is applied to each art line separately.
            screen += art_color ? color::fg(art_part, art_color) : art_part;
            screen += "   ";
            if (i < lines.size()) {
                screen += lines[i];
            }
            screen += '\n';
        }
    }
    screen += '\n';
    return screen;
}

std::string screen_text(const pacman::Stats& stats, const config::Config& config) {
    const Art art = load_ascii_art(config.display.ascii);
    const auto art_color = color::parse_color(config.display.ascii_color);
    return text_screen(art, art_color, information_lines(stats, config));
}

std::string plain_text(const pacman::Stats& stats, const config::Config& config) {
    // Uses the same entry list and label width as the screen, but with indent 0 and no colours on
    // stat lines.
    const auto entries = config::parse_stat_entries(config.display.stats);
    const std::size_t labels = label_width(entries, config);
    std::string text;
    const auto add_line = [&text](std::string_view line) {
        text += line;
        text += '\n';
    };
    for (const auto& entry : entries) {
        if (const auto* statistic = std::get_if<config::Statistic>(&entry)) {
            // A statistic without a value is skipped entirely, unlike the screen, which shows "-".
            if (const auto value = stat_value_text(statistic->kind, stats)) {
                add_line(aligned_label(statistic->kind, labels, config) + config.display.glyph.glyph + *value);
            }
        } else if (std::holds_alternative<config::NamedTitle>(entry)) {
            const ResolvedTitle resolved = resolve_title(entry, config, stats);
            if (resolved.title != nullptr) {
                // Passing no content width makes a "content" title fall back to its own text
                // width.
                const std::size_t width = target_width(resolved.title->width, resolved.text, std::nullopt);
                for (const auto& line : title_lines(*resolved.title, resolved.text, width, {}, {})) {
                    add_line(line);
                }
            }
        } else if (std::holds_alternative<config::LegacyTitle>(entry)) {
            // resolve_title never returns a null title for a legacy entry, so its text is drawn
            // with a hyphen underline of equal character count.
            const ResolvedTitle resolved = resolve_title(entry, config, stats);
            add_line(resolved.text);
            add_line(std::string(util::char_count(resolved.text), '-'));
        } else if (const auto* row = std::get_if<config::PaletteRow>(&entry)) {
            for (const auto& line : palette_rows(row->kind, config.display.palette, 0)) {
                add_line(line);
            }
        } else {
            // Other entries become an empty line, as on the screen.
            add_line("");
        }
    }
    return text;
}

}  // namespace dunefold::ui
