#include "ui/mod.hpp"

namespace dunefold::ui {

// Placeholders until the screen lands.
void render_screen(const pacman::Stats&, const config::Config&) {}
void render_plain(const pacman::Stats&, const config::Config&) {}

}  // namespace dunefold::ui
