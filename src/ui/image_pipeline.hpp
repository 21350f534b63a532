#pragma once

#include "ui/image_terminal.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dunefold::ui {

/// Files larger than this are not read as images.
inline constexpr std::uintmax_t k_max_image_file_bytes = 64ULL * 1024 * 1024;

/// What the image logo takes from the process around it.
struct ImageEnvironment {
    std::optional<std::string> term_program;
    const char* tty_path = "/dev/tty";
    std::chrono::milliseconds timeout = k_terminal_answer_timeout;
    std::vector<std::filesystem::path> module_candidates;
};

/// The environment of this process: TERM_PROGRAM, /dev/tty and the installed module.
ImageEnvironment current_image_environment();

/// The whole content of an image file, at most k_max_image_file_bytes.
util::Result<std::string> read_image_file(const std::filesystem::path& path);

/// Decodes the configured image, finds a protocol, renders the image with the
/// information lines beside it and corrects the cursor movement; returns the
/// bytes of the whole screen. Absent after the reason was written to the
/// warning log.
std::optional<std::string> build_image_screen(const std::string& image_path,
                                              const std::vector<std::string>& info_lines,
                                              const ImageEnvironment& environment);

}  // namespace dunefold::ui
