#pragma once

#include "util/system_paths.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dunefold::pacman {

/// The base URL of the first line of a mirrorlist text that begins (after
/// surrounding whitespace) with "Server = ": the rest of the line up to the
/// first "/$repo", or all of it. Absent when no line matches.
std::optional<std::string> mirror_url_from_text(std::string_view mirrorlist);

/// `mirror_url_from_text` of the mirrorlist file; absent when the file cannot
/// be read or is not UTF-8.
std::optional<std::string> read_mirror_url(
    const std::filesystem::path& mirrorlist = std::filesystem::path(util::system_paths::k_mirrorlist));

}  // namespace dunefold::pacman
