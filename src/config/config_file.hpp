#pragma once

#include "config/config.hpp"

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

/// Rewrites a file in the older layout from the template, after a backup
/// (`path` with ".toml.bak"). Returns the new text once written, else nothing.
std::optional<std::string> migrate_legacy_config(std::string_view old_text, const std::filesystem::path& path);

}  // namespace dunefold::config
