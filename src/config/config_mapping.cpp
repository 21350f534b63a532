/*
 * Maps a TOML document onto the Config records. parse_config parses the text with toml++, then
 * walks the known tables through the read_* functions, each reading fields with one shared Mapper.
 * The Mapper keeps the first rejection and stops every later lookup, so the reported error is the
 * first one in reading order, and a rejected document yields that error instead of a partly filled
 * Config. Keys that are not looked up are ignored, except under display.colors, display.labels and
 * display.titles, where every key is read.
 */
#include "config/config_mapping.hpp"

#include <toml++/toml.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace dunefold::config {

namespace {

// Reads typed fields out of TOML tables into records. The first mismatch is
// remembered and every later read is skipped, so the caller only has to ask
// once at the end whether the document was accepted. A key that is not
// written leaves its field at the default.
class Mapper {
public:
    [[nodiscard]] const std::optional<std::string>& error() const { return m_error; }

    // A missing key leaves out at its prior value, which is the record's default.
    void text(const toml::table& table, std::string_view key, std::string& out, std::string_view where) {
        const toml::node* node = find(table, key);
        if (node == nullptr) {
            return;
        }
        if (const auto* value = node->as_string()) {
            out = value->get();
        } else {
            reject(where, key, "expected a string");
        }
    }

    // The optional is emplaced before the read, so a present key always yields a value, an empty
    // one if the read was rejected.
    void optional_text(const toml::table& table, std::string_view key, std::optional<std::string>& out,
                       std::string_view where) {
        if (find(table, key) != nullptr) {
            text(table, key, out.emplace(), where);
        }
    }

    void boolean(const toml::table& table, std::string_view key, bool& out, std::string_view where) {
        const toml::node* node = find(table, key);
        if (node == nullptr) {
            return;
        }
        if (const auto* value = node->as_boolean()) {
            out = value->get();
        } else {
            reject(where, key, "expected a boolean");
        }
    }

    /// An integer between 0 and `max`, both included.
    template <typename Unsigned>
    void count(const toml::table& table, std::string_view key, Unsigned& out, std::string_view where,
               std::uint64_t max) {
        const toml::node* node = find(table, key);
        if (node == nullptr) {
            return;
        }
        const auto* value = node->as_integer();
        if (value == nullptr) {
            reject(where, key, "expected an integer");
            return;
        }
        const std::int64_t number = value->get();
        // The sign is checked before the cast to uint64_t, so -1 cannot wrap to a huge value and
        // pass the maximum.
        if (number < 0 || static_cast<std::uint64_t>(number) > max) {
            reject(where, key, "integer out of range");
            return;
        }
        // The range check above guarantees the value fits Unsigned.
        out = static_cast<Unsigned>(number);
    }

    // Absent and wrong-typed keys both give nullptr, but only a wrong type is recorded as an
    // error, so callers can treat nullptr as "skip this table".
    const toml::table* table(const toml::table& parent, std::string_view key, std::string_view where) {
        const toml::node* node = find(parent, key);
        if (node == nullptr) {
            return nullptr;
        }
        const auto* value = node->as_table();
        if (value == nullptr) {
            reject(where, key, "expected a table");
        }
        return value;
    }

    void string_list(const toml::table& table, std::string_view key, std::vector<std::string>& out,
                     std::string_view where) {
        const toml::node* node = find(table, key);
        if (node == nullptr) {
            return;
        }
        const auto* array = node->as_array();
        if (array == nullptr) {
            reject(where, key, "expected an array of strings");
            return;
        }
        // Elements go into a temporary, so a bad element leaves the default list untouched; a
        // valid list replaces the default entirely, and an empty array gives an empty list.
        std::vector<std::string> texts;
        texts.reserve(array->size());
        for (const toml::node& element : *array) {
            const auto* value = element.as_string();
            if (value == nullptr) {
                reject(where, key, "expected an array of strings");
                return;
            }
            texts.push_back(value->get());
        }
        out = std::move(texts);
    }

    void title_style(const toml::table& table, std::string_view where, TitleStyle& out) {
        std::optional<std::string> word;
        optional_text(table, "style", word, where);
        // After a non-string style the word is still emplaced (empty), so the error check stops
        // before that empty word is compared.
        if (!word || m_error) {
            return;
        }
        if (*word == "stacked") {
            out = TitleStyle::Stacked;
        } else if (*word == "embedded") {
            out = TitleStyle::Embedded;
        } else {
            reject(where, "style", "expected \"stacked\" or \"embedded\"");
        }
    }

    void title_align(const toml::table& table, std::string_view where, std::optional<TitleAlign>& out) {
        std::optional<std::string> word;
        optional_text(table, "align", word, where);
        if (!word || m_error) {
            return;
        }
        if (*word == "left") {
            out = TitleAlign::Left;
        } else if (*word == "center") {
            out = TitleAlign::Center;
        } else if (*word == "right") {
            out = TitleAlign::Right;
        } else {
            reject(where, "align", "expected \"left\", \"center\" or \"right\"");
        }
    }

    void title_width(const toml::table& table, std::string_view where, TitleWidth& out) {
        const toml::node* node = find(table, "width");
        if (node == nullptr) {
            return;
        }
        // Any string is kept as the width text; anything else must be a non-negative integer, so a
        // float or boolean is rejected as "expected an integer".
        if (const auto* text_value = node->as_string()) {
            out = text_value->get();
            return;
        }
        std::uint64_t columns = 0;
        count(table, "width", columns, where, std::numeric_limits<std::uint64_t>::max());
        // columns is a local, so out changes only when count accepted the value.
        if (!m_error) {
            out = columns;
        }
    }

    void reject(std::string_view where, std::string_view key, std::string_view why) {
        if (!m_error) {
            std::string path(where);
            if (!path.empty()) {
                path += '.';
            }
            // Example: where "display.glyph", key "align" and why "expected a boolean" give
            // "display.glyph.align: expected a boolean"; an empty where drops the dot, as for the
            // top-level tables.
            m_error = path + std::string(key) + ": " + std::string(why);
        }
    }

private:
    // Nothing is looked up once the document has been rejected.
    const toml::node* find(const toml::table& table, std::string_view key) const {
        return m_error ? nullptr : table.get(key);
    }

    std::optional<std::string> m_error;
};

void read_title(Mapper& m, const toml::table& table, const std::string& where, TitleConfig& title) {
    m.text(table, "text", title.text, where);
    m.text(table, "text_color", title.text_color, where);
    m.text(table, "line_color", title.line_color, where);
    m.title_style(table, where, title.style);
    m.title_width(table, where, title.width);
    m.title_align(table, where, title.align);
    m.text(table, "line", title.line, where);
    m.text(table, "left_cap", title.left_cap, where);
    m.text(table, "right_cap", title.right_cap, where);
    // padding's maximum is the largest int64_t, so any non-negative TOML integer is accepted.
    m.count(table, "padding", title.padding, where, std::numeric_limits<std::int64_t>::max());
}

void read_colors(Mapper& m, const toml::table& table, ColorsConfig& colors) {
    const std::string where = "display.colors";
    m.text(table, "label", colors.label, where);
    m.text(table, "stat", colors.stat, where);
    // Every key besides label and stat is taken as a per-stat override table; the first non-table
    // ends the loop with its error.
    for (const auto& [key, node] : table) {
        if (key.str() == "label" || key.str() == "stat") {
            continue;
        }
        const auto* override_table = node.as_table();
        if (override_table == nullptr) {
            m.reject(where, key.str(), "expected a table of label and stat colours");
            return;
        }
        const std::string override_where = where + "." + std::string(key.str());
        // operator[] creates the entry even when the override table sets neither label nor stat,
        // leaving both absent.
        StatColorOverride& entry = colors.overrides[std::string(key.str())];
        m.optional_text(*override_table, "label", entry.label, override_where);
        m.optional_text(*override_table, "stat", entry.stat, override_where);
    }
}

void read_labels(Mapper& m, const toml::table& table, std::unordered_map<std::string, std::string>& labels) {
    for (const auto& [key, node] : table) {
        // Each value under display.labels must be a string and is stored under its own key.
        m.text(table, key.str(), labels[std::string(key.str())], "display.labels");
    }
}

void read_titles(Mapper& m, const toml::table& table, std::unordered_map<std::string, TitleConfig>& titles) {
    for (const auto& [key, node] : table) {
        const toml::table* title_table = m.table(table, key.str(), "display.titles");
        if (title_table != nullptr) {
            // Each named title starts from TitleConfig's built-in defaults, not from
            // display.title, and only the keys it sets differ.
            read_title(m, *title_table, "display.titles." + std::string(key.str()),
                       titles[std::string(key.str())]);
        }
    }
}

void read_display(Mapper& m, const toml::table& table, DisplayConfig& display) {
    const std::string where = "display";
    m.string_list(table, "stats", display.stats, where);
    m.text(table, "ascii", display.ascii, where);
    m.text(table, "ascii_color", display.ascii_color, where);
    m.text(table, "image", display.image, where);
    if (const auto* glyph = m.table(table, "glyph", where)) {
        m.text(*glyph, "glyph", display.glyph.glyph, "display.glyph");
        m.text(*glyph, "color", display.glyph.color, "display.glyph");
        m.boolean(*glyph, "align", display.glyph.align, "display.glyph");
    }
    if (const auto* palette = m.table(table, "palette", where)) {
        m.text(*palette, "style", display.palette.style, "display.palette");
        m.count(*palette, "spacing", display.palette.spacing, "display.palette",
                std::numeric_limits<std::int64_t>::max());
    }
    if (const auto* colors = m.table(table, "colors", where)) {
        read_colors(m, *colors, display.colors);
    }
    if (const auto* labels = m.table(table, "labels", where)) {
        read_labels(m, *labels, display.labels);
    }
    // display.title is read into the single deprecated title record, separately from the titles
    // map.
    if (const auto* title = m.table(table, "title", where)) {
        read_title(m, *title, "display.title", display.title);
    }
    if (const auto* titles = m.table(table, "titles", where)) {
        read_titles(m, *titles, display.titles);
    }
}

}  // namespace

util::Result<Config> parse_config(std::string_view toml_text) {
    toml::table document;
    try {
        // toml::parse reports syntax errors by throwing parse_error; its description becomes the
        // failure text before any mapping takes place.
        document = toml::parse(toml_text);
    } catch (const toml::parse_error& error) {
        return util::failure(std::string(error.description()));
    }

    Config config;
    Mapper m;
    if (const auto* display = m.table(document, "display", "")) {
        read_display(m, *display, config.display);
    }
    if (const auto* cache = m.table(document, "cache", "")) {
        // Capped at the uint32_t maximum to fit the field: 4294967296 is rejected as out of range.
        m.count(*cache, "ttl_minutes", config.cache.ttl_minutes, "cache",
                std::numeric_limits<std::uint32_t>::max());
    }
    if (const auto* disk = m.table(document, "disk", "")) {
        m.text(*disk, "path", config.disk.path, "disk");
    }
    if (m.error()) {
        return util::failure(*m.error());
    }
    return config;
}

}  // namespace dunefold::config
