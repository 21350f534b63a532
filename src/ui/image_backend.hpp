#pragma once

namespace dunefold::ui {

/// The terminal graphics protocols an image logo can be drawn with.
enum class ImageProtocol { Sixel, Kitty, Iterm };

/// The size of one character cell of the terminal, in pixels.
struct CellSize {
    unsigned width = 0;
    unsigned height = 0;
};

/// What the terminal can draw an image with.
struct ImageBackend {
    ImageProtocol protocol;
    CellSize cell_size;
};

}  // namespace dunefold::ui
