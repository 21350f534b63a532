#pragma once

#include "util/system_paths.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace dunefold::pacman {

/// Installed packages that were installed as dependencies and that no
/// installed package requires or optionally depends on.
struct OrphanSummary {
    std::uint32_t count = 0;
    double size_mib = 0.0;  // installed size, bytes × 2^-20
};

/// Walks the installed-package database under `db_dir` (root "/"). Absent
/// when libalpm cannot be initialised; the warning goes to the warning log
/// (echoed with `debug`).
std::optional<OrphanSummary> query_orphans(
    bool debug, const std::string& db_dir = std::string(util::system_paths::k_pacman_db_dir));

}  // namespace dunefold::pacman
