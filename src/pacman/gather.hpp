#pragma once

#include "config/config.hpp"
#include "config/stat_entry.hpp"
#include "pacman/stats.hpp"
#include "pacman/temp_databases.hpp"
#include "util/spinner.hpp"
#include "util/system_paths.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace dunefold::pacman {

/// Where the gathering steps read. Defaults are the system's paths.
struct StatsSources {
    std::string pacman_db_dir = std::string(util::system_paths::k_pacman_db_dir);
    std::filesystem::path pacman_log = std::filesystem::path(util::system_paths::k_pacman_log);
    std::filesystem::path package_cache = std::filesystem::path(util::system_paths::k_package_cache);
    std::filesystem::path mirrorlist = std::filesystem::path(util::system_paths::k_mirrorlist);
    /// The private databases; absent: this user's (`default_temp_database_paths`).
    std::optional<TempDatabasePaths> temp_databases;
};

/// Gathers what the entries need, in the fixed order, with the mirror check on
/// one worker thread. With `debug`, timing lines go to standard error.
/// `spinner` may be null.
Stats gather_stats(const std::vector<config::StatEntry>& stat_entries, bool debug, bool use_temp_databases,
                   const config::Config& config, util::Spinner* spinner);

/// The same, reading from the given places.
Stats gather_stats(const std::vector<config::StatEntry>& stat_entries, bool debug, bool use_temp_databases,
                   const config::Config& config, util::Spinner* spinner, const StatsSources& sources);

}  // namespace dunefold::pacman
