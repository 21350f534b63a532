#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dunefold::pacman {

/// The whole content of a file as bytes; absent when it cannot be read.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

/// Splits text into lines at "\n", dropping a "\r" right before it. Text after
/// the last "\n" is a line of its own; a final "\n" starts no empty line.
std::vector<std::string_view> split_lines(std::string_view text);

/// Removes surrounding ASCII whitespace.
std::string_view trim(std::string_view text);

}  // namespace dunefold::pacman
