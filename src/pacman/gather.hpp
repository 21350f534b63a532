#pragma once

#include "config/config.hpp"
#include "config/stat_entry.hpp"
#include "pacman/stats.hpp"
#include "util/spinner.hpp"

#include <vector>

namespace dunefold::pacman {

/// Gathers what the entries need, in the fixed order, with the mirror check on
/// one worker thread. With `debug`, timing lines go to standard error.
/// `spinner` may be null.
Stats gather_stats(const std::vector<config::StatEntry>& stat_entries, bool debug, bool use_temp_databases,
                   const config::Config& config, util::Spinner* spinner);

}  // namespace dunefold::pacman
