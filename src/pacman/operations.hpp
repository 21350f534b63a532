#pragma once

#include "config/config.hpp"
#include "pacman/stats.hpp"
#include "util/result.hpp"

#include <functional>

namespace dunefold::pacman {

/// Shows the gathered statistics (the entry passes the screen renderer, so
/// this subsystem does not depend on the display).
using ShowStats = std::function<void(const Stats&)>;

/// `pacman -Sy` as root under a pseudo-terminal, output hidden, progress on a
/// spinner.
util::Status sync_databases();

/// Optional refresh, the statistics (through `show`), then `pacman -Su` under
/// a pseudo-terminal with its output filtered and its questions relayed.
util::Status upgrade_system(bool debug, bool sync_db, const config::Config& config, const ShowStats& show);

}  // namespace dunefold::pacman
