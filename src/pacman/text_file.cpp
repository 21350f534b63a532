/*
 * Helpers for reading a whole file into memory and cutting text into lines and trimmed pieces; the
 * views from split_lines and trim point into the caller's text, which must outlive them.
 */
#include "pacman/text_file.hpp"

#include <fstream>
#include <sstream>

namespace dunefold::pacman {

std::optional<std::string> read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    // Only a read error (badbit) counts as failure, so content from a read that broke part-way is
    // never returned.
    if (in.bad()) {
        return std::nullopt;
    }
    return std::move(content).str();
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A "\r" is dropped only before a "\n": "a\r\nb\r" gives "a" and "b\r".
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view k_space = " \t\n\r\v\f";
    const std::size_t first = text.find_first_not_of(k_space);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(k_space);
    return text.substr(first, last - first + 1);
}

}  // namespace dunefold::pacman
