/*
 * Turns the texts of the stats list into typed entries, and maps statistic kinds to their stat
 * keys and back. A text beginning "title." becomes a named title holding the rest of the text.
 * Otherwise fixed_entry tries the statistic keys, then the fixed words for the legacy title, the
 * palette rows and the blank line. parse_stat_entries keeps the list's order and drops refused
 * texts after logging them, and has_statistic lets callers ask which statistics a parsed list
 * needs.
 */
#include "config/stat_entry.hpp"

#include "util/log.hpp"

#include <array>

namespace dunefold::config {

namespace {

// Indexed by StatKind.
constexpr std::array<std::string_view, k_stat_kind_count> k_stat_keys = {
    "installed",         "upgradable", "last_update", "download_size", "installed_size", "net_upgrade_size",
    "orphaned_packages", "cache_size", "mirror_url",  "mirror_health", "disk",
};

constexpr std::string_view k_title_prefix = "title.";

// Every entry spelt as one fixed word. These hold no text, unlike a named
// title.
std::optional<StatEntry> fixed_entry(std::string_view text) {
    if (auto kind = stat_kind_from_key(text)) {
        return Statistic{*kind};
    }
    if (text == "title") {
        return LegacyTitle{};
    }
    if (text == "colors") {
        return PaletteRow{PaletteRowKind::Normal};
    }
    if (text == "colors_dark") {
        return PaletteRow{PaletteRowKind::Dark};
    }
    if (text == "colors_light") {
        return PaletteRow{PaletteRowKind::Light};
    }
    if (text == "newline") {
        return BlankLine{};
    }
    return std::nullopt;
}

}  // namespace

std::string_view stat_key(StatKind kind) {
    // No range check: kind must be one of the enum's values, whose order matches k_stat_keys entry
    // for entry.
    return k_stat_keys[static_cast<std::size_t>(kind)];
}

std::optional<StatKind> stat_kind_from_key(std::string_view key) {
    // A linear search over the eleven keys with exact comparison, so "Installed" or " installed"
    // finds nothing.
    for (std::size_t i = 0; i < k_stat_keys.size(); ++i) {
        if (k_stat_keys[i] == key) {
            return static_cast<StatKind>(i);
        }
    }
    return std::nullopt;
}

util::Result<StatEntry> parse_stat_entry(std::string_view text) {
    // Checked before the fixed words, so "title.header" becomes a named title "header", while the
    // bare "title" falls through to the legacy title.
    if (text.substr(0, k_title_prefix.size()) == k_title_prefix) {
        // "title." alone would leave an empty name, so it is refused instead.
        if (text.size() == k_title_prefix.size()) {
            return util::failure("title name cannot be empty");
        }
        return StatEntry{NamedTitle{std::string(text.substr(k_title_prefix.size()))}};
    }
    if (auto entry = fixed_entry(text)) {
        return *entry;
    }
    return util::failure("unknown stat: " + std::string(text));
}

std::vector<StatEntry> parse_stat_entries(const std::vector<std::string>& texts) {
    std::vector<StatEntry> entries;
    entries.reserve(texts.size());
    for (const std::string& text : texts) {
        auto entry = parse_stat_entry(text);
        if (entry) {
            entries.push_back(std::move(entry).value());
        } else {
            // A refused text costs only its own entry; ["installed", "bogus", "disk"] gives two
            // entries and one warning.
            util::log_warning(entry.error());
        }
    }
    return entries;
}

bool has_statistic(const std::vector<StatEntry>& entries, StatKind kind) {
    for (const StatEntry& entry : entries) {
        if (const auto* statistic = std::get_if<Statistic>(&entry);
            statistic != nullptr && statistic->kind == kind) {
            return true;
        }
    }
    return false;
}

}  // namespace dunefold::config
