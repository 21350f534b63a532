/*
 * Turns the display.ascii setting into lines of art: built-in drawings from embedded text, inline
 * art or a UTF-8 file, split at line feeds. Inline and file art is padded with blanks to a common
 * visible width, counted in characters after colour sequences are stripped, so coloured lines pad
 * like plain ones. A file that cannot be read falls back to the default drawing after a message on
 * standard error.
 */
#include "ui/ascii_art.hpp"

#include "util/ansi.hpp"
#include "util/log.hpp"
#include "util/result.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace dunefold::embedded {
extern const std::string_view PACMAN_DEFAULT_ART;
extern const std::string_view PACMAN_SMALL_ART;
}  // namespace dunefold::embedded

namespace dunefold::ui {

namespace {

struct FileClose {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

util::Result<std::string> read_text_file(const std::string& path) {
    // The "e" mode is a glibc extension that opens the file close-on-exec.
    File file(std::fopen(path.c_str(), "rbe"));
    if (!file) {
        return util::failure(std::strerror(errno));
    }
    std::string text;
    char buffer[4096];
    while (true) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, n);
        // A short read means end of file or an error; ferror below tells which.
        if (n < sizeof buffer) {
            break;
        }
    }
    if (std::ferror(file.get())) {
        return util::failure(std::strerror(errno));
    }
    if (!util::is_valid_utf8(text)) {
        return util::failure("the file is not valid UTF-8 text");
    }
    return text;
}

bool names_a_path(std::string_view ascii) {
    // Expects a non-empty string; load_ascii_art rules out the empty one before calling.
    const char first = ascii.front();
    return first == '.' || first == '/' || first == '~';
}

}  // namespace

Art pacman_default_art() { return split_art_lines(embedded::PACMAN_DEFAULT_ART); }

Art pacman_small_art() { return split_art_lines(embedded::PACMAN_SMALL_ART); }

Art split_art_lines(std::string_view text) {
    Art lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Only a line followed by a line feed loses its carriage return, so a "\r" at the very end
        // of the text is kept.
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        // For "a\nb\n" this takes "a", then "b", then stops with the text empty, giving two lines.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

std::size_t art_width(const Art& art) {
    std::size_t width = 0;
    for (const auto& line : art) {
        width = std::max(width, util::char_count(util::strip_ansi(line)));
    }
    return width;
}

Art pad_art(Art art) {
    const std::size_t width = art_width(art);
    for (auto& line : art) {
        const std::size_t visible = util::char_count(util::strip_ansi(line));
        // width is the largest visible count, so width - visible never wraps below zero.
        line.append(width - visible, ' ');
    }
    return art;
}

Art load_ascii_art(std::string_view ascii) {
    if (ascii == "NONE") {
        return {};
    }
    if (ascii.empty()) {
        return pacman_default_art();
    }
    if (ascii.find('\n') != std::string_view::npos) {
        return pad_art(split_art_lines(ascii));
    }
    if (names_a_path(ascii)) {
        const std::string path = util::expand_tilde(ascii);
        auto text = read_text_file(path);
        if (!text) {
            std::fprintf(stderr, "Failed to load ASCII art from '%s': %s\n", path.c_str(), text.error().c_str());
            return pacman_default_art();
        }
        return pad_art(split_art_lines(text.value()));
    }
    if (ascii == "PACMAN_SMALL") {
        return pacman_small_art();
    }
    return pacman_default_art();
}

}  // namespace dunefold::ui
