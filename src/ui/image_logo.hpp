#pragma once

#include <string>
#include <vector>

namespace dunefold::ui {

/// Draws the image beside the information lines; true when it printed the whole screen.
bool show_image_logo(const std::string& image_path, const std::vector<std::string>& info_lines);

}  // namespace dunefold::ui
