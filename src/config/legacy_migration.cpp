#include "config/config_file.hpp"
#include "config/text_file.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>
#include <unistd.h>

namespace dunefold::config {

namespace {

constexpr std::string_view k_template_logo_line = "ascii = \"PACMAN_DEFAULT\"";
constexpr std::string_view k_stats_opening = "stats = [";

// The escapes TOML basic strings have a short form for.
constexpr std::pair<char, std::string_view> k_short_escapes[] = {
    {'"', "\\\""}, {'\\', "\\\\"}, {'\b', "\\b"}, {'\t', "\\t"}, {'\n', "\\n"}, {'\f', "\\f"}, {'\r', "\\r"},
};

// A TOML basic string: double quotes around the text, with a double quote, a
// backslash and every control character escaped.
std::string toml_basic_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto* escape = std::find_if(std::begin(k_short_escapes), std::end(k_short_escapes),
                                          [c](const auto& entry) { return entry.first == c; });
        const auto byte = static_cast<unsigned char>(c);
        if (escape != std::end(k_short_escapes)) {
            out += escape->second;
        } else if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(byte));
            out += code;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

bool any_begins_with(const std::vector<std::string>& entries, std::string_view prefix) {
    for (const std::string& entry : entries) {
        if (std::string_view(entry).substr(0, prefix.size()) == prefix) {
            return true;
        }
    }
    return false;
}

struct Carried {
    std::string logo = "PACMAN_DEFAULT";
    std::vector<std::string> stats = default_stats();
};

// The two settings that survive a migration, read from the old document.
Carried carried_settings(const toml::table& old) {
    Carried carried;
    const toml::table* display = old["display"].as_table();
    if (display == nullptr) {
        return carried;
    }
    if (const auto* logo = display->get_as<std::string>("ascii")) {
        carried.logo = logo->get();
    }
    if (const auto* stats = display->get_as<toml::array>("stats")) {
        carried.stats.clear();
        for (const toml::node& element : *stats) {
            if (const auto* text = element.as_string()) {
                carried.stats.push_back(text->get());
            }
        }
    }
    return carried;
}

// A list without any title gets the named title "header" in front; one
// without any palette row gets a blank line and the palette row at the end.
void complete_stats(std::vector<std::string>& stats) {
    if (!any_begins_with(stats, "title")) {
        stats.insert(stats.begin(), "title.header");
    }
    if (!any_begins_with(stats, "colors")) {
        stats.emplace_back("newline");
        stats.emplace_back("colors");
    }
}

std::string stats_block(const std::vector<std::string>& entries) {
    std::string block = "stats = [\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            block += ",\n";
        }
        block += "    ";
        block += toml_basic_string(entries[i]);
    }
    block += ",\n]";
    return block;
}

// The template with the carried logo and stats list put in.
std::optional<std::string> migrated_text(const Carried& carried) {
    std::string text(DEFAULT_CONFIG_TEMPLATE);
    const std::string logo_line = "ascii = " + toml_basic_string(carried.logo);
    for (std::size_t at = text.find(k_template_logo_line); at != std::string::npos;
         at = text.find(k_template_logo_line, at + logo_line.size())) {
        text.replace(at, k_template_logo_line.size(), logo_line);
    }
    const std::size_t open = text.find(k_stats_opening);
    if (open == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t close = text.find(']', open);
    if (close == std::string::npos) {
        return std::nullopt;
    }
    text.replace(open, close + 1 - open, stats_block(carried.stats));
    return text;
}

// Copies the configuration file to its backup, replacing an earlier backup.
// The backup is a new file with the permission bits of the original.
bool make_backup(const std::filesystem::path& path, const std::optional<util::Owner>& owner) {
    const auto content = read_text_file(path);
    const auto mode = file_mode(path);
    if (!content || !mode) {
        return false;
    }
    const std::filesystem::path backup = backup_path(path);
    // A new file, never a write through whatever is there: a link at the
    // backup path is removed, not followed. Anything unlink cannot remove
    // makes the creation below fail.
    ::unlink(backup.c_str());
    const NewFileResult result = write_new_file(backup, *content, *mode & 0777);
    if (result.created) {
        util::give_to(backup, owner);
    }
    return result.written;
}

}  // namespace

std::filesystem::path backup_path(const std::filesystem::path& path) {
    std::filesystem::path backup = path;
    backup.replace_extension("toml.bak");
    return backup;
}

bool has_layout_marker(std::string_view text) {
    for (const std::string_view marker : {"[display.glyph]", "[display.titles", "[display.palette]"}) {
        if (text.find(marker) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> migrate_legacy_config(std::string_view old_text, const std::filesystem::path& path,
                                                 const std::optional<util::Owner>& owner) {
    // Working as root for another user, never copy or replace what a link in
    // that user's directory points to: the backup would hand them a copy of
    // a file they may not be allowed to read.
    if (owner && !is_plain_file(path)) {
        return std::nullopt;
    }
    Carried carried;
    try {
        carried = carried_settings(toml::parse(old_text));
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
    complete_stats(carried.stats);
    if (!make_backup(path, owner)) {
        return std::nullopt;
    }
    auto text = migrated_text(carried);
    if (!text) {
        return std::nullopt;
    }
    if (!replace_file(path, *text)) {
        return std::nullopt;
    }
    return text;
}

}  // namespace dunefold::config
