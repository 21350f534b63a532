#pragma once

#include "util/system_paths.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dunefold::pacman {

/// Lines of a program's output: the "\n" characters, plus one when text
/// follows the last of them.
std::uint32_t count_output_lines(std::string_view text);

/// Installed packages: the lines `pacman -Q` prints (exit status ignored).
/// Absent when pacman cannot be started.
std::optional<std::uint32_t> query_installed_count();

/// Total size in MiB of the regular files directly inside the package cache
/// (symbolic links, folders and unreadable entries count nothing). Absent when
/// the directory cannot be opened.
std::optional<double> package_cache_size_mib(
    const std::filesystem::path& cache = std::filesystem::path(util::system_paths::k_package_cache));

/// "~" or a leading "~/" replaced by the home directory; anything else, or no
/// known home, unchanged.
std::string expand_home_prefix(std::string_view path);

/// Used and total bytes of the file system holding a path; blocks reserved for
/// the superuser count as free.
struct DiskUsage {
    std::uint64_t used_bytes = 0;
    std::uint64_t total_bytes = 0;
};

/// `statvfs` of the configured path (after `expand_home_prefix`); absent on
/// failure.
std::optional<DiskUsage> disk_usage(std::string_view configured_path);

/// From "Pacman v" to the end of the first line that holds both "Pacman v"
/// and "libalpm v", trimmed; absent when no line does.
std::optional<std::string> pacman_version_from_banner(std::string_view output);

/// `pacman_version_from_banner` of `pacman --version`; absent when pacman
/// cannot be started.
std::optional<std::string> query_pacman_version();

}  // namespace dunefold::pacman
