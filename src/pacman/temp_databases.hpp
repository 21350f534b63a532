#pragma once

#include "pacman/stats.hpp"
#include "util/spinner.hpp"
#include "util/system_paths.hpp"
#include "util/user_dirs.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dunefold::pacman {

/// The private sync directory ".../dunefold/sync": under "/home/$SUDO_USER"'s
/// ".cache" when that home exists, else in the user's cache directory. Absent
/// when there is no cache directory.
std::optional<std::filesystem::path> temp_db_sync_dir();

/// Where the private databases live and whose they are.
struct TempDatabasePaths {
    /// The private sync directory S; its parent is the private root.
    std::optional<std::filesystem::path> sync_dir;
    /// Who gets what the program creates there (the invoking user under sudo).
    std::optional<util::Owner> owner;
    /// The system's sync databases, copied in before a refresh.
    std::filesystem::path system_sync_dir = std::filesystem::path(util::system_paths::k_pacman_sync_dir);
    /// The target of the private root's "local" link.
    std::filesystem::path local_db = std::filesystem::path(util::system_paths::k_pacman_local_db);
};

/// The paths for this user: `temp_db_sync_dir()` with the sudo owner when the
/// directory lies in SUDO_USER's home, and the system paths.
TempDatabasePaths default_temp_database_paths();

/// The private root as text for pacman and libalpm: "/tmp/dunefold" when the
/// path is not UTF-8.
std::string database_root_text(const std::filesystem::path& root);

/// Whether core.db, extra.db and multilib.db in `sync_dir` are all at most
/// `ttl_minutes` old (whole seconds); a missing file or one from the future
/// is stale. Never fresh with a TTL of 0.
bool databases_fresh(const std::filesystem::path& sync_dir, std::uint32_t ttl_minutes,
                     std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

/// Copies each "*.db" of `system_sync_dir` that is newer than its private copy
/// (or has none) into `sync_dir`, keeping the source's modification time so
/// the mirror is asked for anything newer. Errors skip the file.
void seed_databases(const std::filesystem::path& system_sync_dir, const std::filesystem::path& sync_dir,
                    const std::optional<util::Owner>& owner);

/// The refresh command: "pacman -Sy --dbpath ROOT --logfile /dev/null" as
/// root, else under "fakeroot --" with "--disable-sandbox-filesystem".
std::vector<std::string> refresh_command(const std::string& root_text, bool as_root);

/// Refreshes the private databases when they are stale (one refresh at a time
/// per private root: later runs wait, then find them fresh), then asks
/// `query_upgrades` about them. Progress goes to the spinner; with `debug`,
/// timing lines to standard error. Failures are logged and give a summary
/// without sizes.
UpgradeSummary sync_temp_databases(util::Spinner* spinner, bool debug, std::uint32_t ttl_minutes);
UpgradeSummary sync_temp_databases(util::Spinner* spinner, bool debug, std::uint32_t ttl_minutes,
                                   const TempDatabasePaths& paths);

}  // namespace dunefold::pacman
