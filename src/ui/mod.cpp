#include "ui/mod.hpp"

#include "color/color.hpp"
#include "ui/ascii_art.hpp"
#include "ui/image_logo.hpp"
#include "ui/screen.hpp"

#include <cstdio>

namespace dunefold::ui {

namespace {

void write_stdout(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

void render_screen(const pacman::Stats& stats, const config::Config& config) {
    // The art is loaded first, so a bad art path is reported even when an image is shown.
    const Art art = load_ascii_art(config.display.ascii);
    const auto art_color = color::parse_color(config.display.ascii_color);
    const auto lines = information_lines(stats, config);
    if (!config.display.image.empty() && show_image_logo(config.display.image, lines)) {
        return;
    }
    write_stdout(text_screen(art, art_color, lines));
}

void render_plain(const pacman::Stats& stats, const config::Config& config) {
    write_stdout(plain_text(stats, config));
}

}  // namespace dunefold::ui
