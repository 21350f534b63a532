/*
 * Finds, creates and loads the configuration file. locate picks the path, preferring the sudo home
 * override with its owner, else the user configuration directory; the other functions all start
 * from it, so they agree on one path. load_config falls back to the built-in defaults at every
 * failing step.
 */
#include "config/config_file.hpp"

#include "config/config_mapping.hpp"
#include "config/text_file.hpp"
#include "util/utf8.hpp"

namespace dunefold::config {

namespace {

namespace fs = std::filesystem;

struct Location {
    fs::path file;
    /// Who gets what is created there: the invoking user when the sudo rule
    /// chose the home and the process runs as root.
    std::optional<util::Owner> owner;
};

std::optional<Location> locate() {
    if (auto home = util::user_home_override()) {
        return Location{*home / ".config" / "dunefold" / "dunefold.toml", util::sudo_owner()};
    }
    if (auto dir = util::config_dir()) {
        return Location{*dir / "dunefold" / "dunefold.toml", std::nullopt};
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> config_file_path() {
    if (auto location = locate()) {
        return location->file;
    }
    return std::nullopt;
}

void create_default_config_file() {
    const auto location = locate();
    // Any file already at the path is left untouched.
    if (!location || path_exists(location->file)) {
        return;
    }
    util::create_directories_owned(location->file.parent_path(), location->owner);
    if (write_new_file(location->file, DEFAULT_CONFIG_TEMPLATE, 0666).created) {
        // Ownership is handed over only for a file this call created.
        util::give_to(location->file, location->owner);
    }
}

Config load_config() {
    const auto location = locate();
    if (!location) {
        return Config{};
    }
    auto text = read_text_file(location->file);
    if (!text || !util::is_valid_utf8(*text)) {
        return Config{};
    }
    // Migration runs only for text without a layout marker; when it returns nothing the old text
    // is parsed as it is.
    if (!has_layout_marker(*text)) {
        if (auto migrated = migrate_legacy_config(*text, location->file, location->owner)) {
            text = std::move(migrated);
        }
    }
    auto config = parse_config(*text);
    if (!config) {
        return Config{};
    }
    return std::move(config).value();
}

}  // namespace dunefold::config
