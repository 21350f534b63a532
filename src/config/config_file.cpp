#include "config/config_file.hpp"

namespace dunefold::config {

// Placeholders until the configuration file handling lands.
std::optional<std::filesystem::path> config_file_path() { return std::nullopt; }
void create_default_config_file() {}
Config load_config() { return Config{}; }
std::optional<std::string> migrate_legacy_config(std::string_view, const std::filesystem::path&) {
    return std::nullopt;
}

}  // namespace dunefold::config
