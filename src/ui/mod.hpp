#pragma once

#include "config/config.hpp"
#include "pacman/stats.hpp"

namespace dunefold::ui {

/// The coloured screen: logo (text art or image) beside the information lines.
void render_screen(const pacman::Stats& stats, const config::Config& config);

/// The plain listing of debug mode.
void render_plain(const pacman::Stats& stats, const config::Config& config);

}  // namespace dunefold::ui
