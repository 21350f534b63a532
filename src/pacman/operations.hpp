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
/// spinner. Fails with "you cannot perform this operation unless you are
/// root." for any other user, "Failed to spawn pacman: ..." when pacman cannot
/// be started, and "interrupted" when the program was told to stop (Ctrl-C,
/// hang-up, SIGTERM): the signal is passed on to pacman and the program waits
/// for it to end first. pacman's own failures are not reported.
util::Status sync_databases();

/// Optional refresh, the statistics (through `show`), then `pacman -Su` under
/// a pseudo-terminal with its output filtered and its questions relayed. Fails
/// as `sync_databases` does; a failed refresh stops before the statistics.
util::Status upgrade_system(bool debug, bool sync_db, const config::Config& config, const ShowStats& show);

}  // namespace dunefold::pacman
