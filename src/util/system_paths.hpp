#pragma once

#include <string_view>

/// The fixed places of the pacman system this program reads. Functions that
/// read them take the path as a parameter with these as defaults, so tests can
/// point them at small fixture trees.
namespace dunefold::util::system_paths {

inline constexpr std::string_view k_pacman_db_dir = "/var/lib/pacman";
inline constexpr std::string_view k_pacman_sync_dir = "/var/lib/pacman/sync";
inline constexpr std::string_view k_pacman_local_db = "/var/lib/pacman/local";
inline constexpr std::string_view k_pacman_log = "/var/log/pacman.log";
inline constexpr std::string_view k_package_cache = "/var/cache/pacman/pkg";
inline constexpr std::string_view k_mirrorlist = "/etc/pacman.d/mirrorlist";

}  // namespace dunefold::util::system_paths
