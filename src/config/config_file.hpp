#pragma once

#include "config/config.hpp"
#include "util/user_dirs.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dunefold::config {

/// ".../dunefold/dunefold.toml" in the user's configuration directory, or in
/// "/home/$SUDO_USER/.config" under the sudo rule. Absent when no directory
/// can be determined.
std::optional<std::filesystem::path> config_file_path();

/// Writes DEFAULT_CONFIG_TEMPLATE to the configuration path when no file is
/// there. Never fails; never overwrites.
void create_default_config_file();

/// Reads, migrates (older layout) and maps the configuration file; any failure
/// gives the built-in defaults, silently.
Config load_config();

/// Whether the text is in the current layout: it holds "[display.glyph]",
/// "[display.titles" or "[display.palette]" anywhere, comments included.
bool has_layout_marker(std::string_view text);

/// The backup of a configuration file: its ".toml" extension becomes
/// ".toml.bak".
std::filesystem::path backup_path(const std::filesystem::path& path);

/// Rewrites a file in the older layout from the template, keeping its logo
/// and stats list, after a backup (`backup_path`). With an `owner` (root
/// working in another user's home) the backup is given to that owner, and a
/// configuration path that is a symbolic link is left alone. Returns the new
/// text once written, else nothing.
std::optional<std::string> migrate_legacy_config(std::string_view old_text, const std::filesystem::path& path,
                                                 const std::optional<util::Owner>& owner = std::nullopt);

}  // namespace dunefold::config
