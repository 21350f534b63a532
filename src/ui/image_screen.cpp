/*
 * Turns the renderer's output into the bytes printed for an image screen. cursor_up_correction
 * picks how many extra rows the first cursor-up must move for the detected protocol,
 * add_to_first_cursor_up applies that count, and image_screen_text trims blank lines and frames
 * the rest.
 */
#include "ui/image_screen.hpp"

#include "util/ansi.hpp"

#include <cctype>
#include <cstdint>
#include <vector>

namespace dunefold::ui {

namespace {

// Escape sequences are stripped first, so a line of only escape sequences and whitespace counts as
// blank.
bool is_blank(std::string_view line) {
    for (const char c : util::strip_ansi(line)) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

unsigned cursor_up_correction(std::string_view rendered, const std::optional<std::string>& term_program) {
    if (rendered.find("\x1b_G") != std::string_view::npos) {
        return term_program && *term_program == "ghostty" ? 2 : 1;
    }
    if (rendered.find("\x1b]1337") != std::string_view::npos) {
        return 1;
    }
    return 0;
}

std::string add_to_first_cursor_up(std::string_view rendered, unsigned extra) {
    if (extra == 0) {
        return std::string(rendered);
    }
    std::size_t pos = 0;
    // For example, with extra 2, "\x1b[12A" becomes "\x1b[14A". Sequences without digits, with
    // another final byte or with a count above UINT32_MAX are passed over, and the search goes on
    // from just after their ESC [. The sum is taken in 64 bits, so it cannot wrap.
    while ((pos = rendered.find("\x1b[", pos)) != std::string_view::npos) {
        const std::size_t digits = pos + 2;
        std::size_t end = digits;
        while (end < rendered.size() && is_digit(rendered[end])) {
            ++end;
        }
        if (end > digits && end < rendered.size() && rendered[end] == 'A') {
            std::uint64_t n = 0;
            bool fits = true;
            for (std::size_t i = digits; i < end && fits; ++i) {
                n = n * 10 + static_cast<std::uint64_t>(rendered[i] - '0');
                fits = n <= UINT32_MAX;
            }
            if (fits) {
                std::string out(rendered.substr(0, pos));
                out += "\x1b[" + std::to_string(n + extra) + "A";
                out.append(rendered.substr(end + 1));
                return out;
            }
        }
        pos += 2;
    }
    return std::string(rendered);
}

std::string image_screen_text(std::string_view rendered) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = rendered.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(rendered.substr(start));
            break;
        }
        lines.push_back(rendered.substr(start, end - start));
        start = end + 1;
    }
    // For example, "a\n\nb\n" splits into "a", "", "b" and "". The trailing empty line is dropped,
    // and the result is "\n a\n \n b\n\n"; an all-blank input gives "\n\n".
    std::size_t first = 0;
    std::size_t last = lines.size();
    while (first < last && is_blank(lines[first])) {
        ++first;
    }
    while (last > first && is_blank(lines[last - 1])) {
        --last;
    }
    std::string out = "\n";
    for (std::size_t i = first; i < last; ++i) {
        out += ' ';
        out.append(lines[i]);
        out += '\n';
    }
    out += '\n';
    return out;
}

}  // namespace dunefold::ui
