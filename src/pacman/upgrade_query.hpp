#pragma once

#include "pacman/stats.hpp"
#include "util/system_paths.hpp"

#include <cstdint>
#include <string>

namespace dunefold::pacman {

/// Sizes in bytes of what a full system upgrade would do, before conversion.
struct UpgradeBytes {
    std::int64_t download = 0;
    std::int64_t installed = 0;
    std::int64_t net = 0;  // may be negative
    std::uint32_t count = 0;
};

/// The summary of those sizes in MiB; the net change is exactly 0.0 when its
/// magnitude is below 0.01 MiB.
UpgradeSummary summarise_upgrade(const UpgradeBytes& bytes);

/// What a full system upgrade would install, from the sync databases "core",
/// "extra" and "multilib" and the installed-package database under `db_dir`
/// (root "/"). The transaction is prepared, never committed, and takes no
/// lock. On failure one warning goes to the warning log (echoed with `debug`)
/// and the summary has no sizes and a count of 0.
UpgradeSummary query_upgrades(const std::string& db_dir = std::string(util::system_paths::k_pacman_db_dir),
                              bool debug = false);

}  // namespace dunefold::pacman
