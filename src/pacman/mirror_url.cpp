/*
 * Takes the base URL from the first "Server = " line of a mirrorlist. The file is read whole and
 * rejected if it is not valid UTF-8.
 */
#include "pacman/mirror_url.hpp"

#include "pacman/text_file.hpp"
#include "util/utf8.hpp"

namespace dunefold::pacman {

std::optional<std::string> mirror_url_from_text(std::string_view mirrorlist) {
    constexpr std::string_view k_server = "Server = ";
    for (const std::string_view raw : split_lines(mirrorlist)) {
        const std::string_view line = trim(raw);
        // The prefix must match exactly, spacing included, so "Server=X" is skipped and lines
        // commented with "#" never match.
        if (line.substr(0, k_server.size()) != k_server) {
            continue;
        }
        const std::string_view url = line.substr(k_server.size());
        // Example: "Server = X/$repo/os/$arch" yields "X".
        return std::string(url.substr(0, url.find("/$repo")));
    }
    return std::nullopt;
}

std::optional<std::string> read_mirror_url(const std::filesystem::path& mirrorlist) {
    const auto text = read_file_bytes(mirrorlist);
    if (!text || !util::is_valid_utf8(*text)) {
        return std::nullopt;
    }
    return mirror_url_from_text(*text);
}

}  // namespace dunefold::pacman
