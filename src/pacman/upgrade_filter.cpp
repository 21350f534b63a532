/*
 * Decides which lines of pacman's terminal output reach the user: control sequences are stripped
 * first, then Unicode white space is trimmed, then the text is checked for fixed phrases.
 * is_question separately spots prompts in an unfinished line. White space is found on raw UTF-8
 * bytes, matching a fixed set of space characters one to three bytes long.
 */
#include "pacman/upgrade_filter.hpp"

#include <array>

namespace dunefold::pacman {

namespace {

constexpr std::array<std::string_view, 6> k_hidden_phrases = {
    "Total Download Size:",
    "Total Installed Size:",
    "Net Upgrade Size:",
    "resolving dependencies",
    "looking for conflicting packages",
    ":: Starting full system upgrade...",
};

constexpr char k_esc = '\x1b';
constexpr char k_bel = '\x07';

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Length in bytes of a white-space character at the start of `text`, or 0.
std::size_t leading_space_length(std::string_view text) {
    // Precondition: text is non-empty. Tab, line feed, vertical tab, form feed and carriage return
    // are 0x09..0x0D.
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 == ' ' || (b0 >= '\t' && b0 <= '\r')) {
        return 1;
    }
    // A read past the end gives 0, which matches no byte tested below, so a truncated sequence is
    // not a space.
    auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    if (b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) {
        return 2;  // U+0085, U+00A0
    }
    if (b0 == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) {
        return 3;  // U+1680
    }
    if (b0 == 0xE2 && byte(1) == 0x80) {
        const unsigned b2 = byte(2);
        if ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) {
            return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
        }
    }
    if (b0 == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) {
        return 3;  // U+205F
    }
    if (b0 == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) {
        return 3;  // U+3000
    }
    return 0;
}

// Length in bytes of a white-space character at the end of `text`, or 0.
std::size_t trailing_space_length(std::string_view text) {
    // Tries tails of one, two and three bytes, accepting one only when all of it forms one space
    // character: for "a\xC2\xA0" the one-byte tail fails and the two-byte tail gives 2.
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        std::string_view tail = text.substr(text.size() - length);
        if (leading_space_length(tail) == length) {
            return length;
        }
    }
    return 0;
}

}  // namespace

std::string_view trim_whitespace(std::string_view text) {
    while (!text.empty()) {
        std::size_t n = leading_space_length(text);
        if (n == 0) {
            break;
        }
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        std::size_t n = trailing_space_length(text);
        if (n == 0) {
            break;
        }
        text.remove_suffix(n);
    }
    return text;
}

std::string strip_control_sequences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != k_esc) {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) {
            break;
        }
        // The ESC and the byte after it are always consumed; for any kind other than the three
        // handled below nothing more is skipped.
        const char kind = text[i + 1];
        i += 2;
        if (kind == '[') {
            // Parameter and intermediate bytes, then one final byte 0x40..0x7E.
            while (i < text.size() && (static_cast<unsigned char>(text[i]) < 0x40 ||
                                       static_cast<unsigned char>(text[i]) > 0x7E)) {
                ++i;
            }
            // Skips the final byte; if the text ended first, i goes one past the end, which still
            // stops the loop.
            ++i;
        } else if (kind == ']') {
            while (i < text.size() && text[i] != k_bel && !(text[i] == k_esc && i + 1 < text.size() && text[i + 1] == '\\')) {
                ++i;
            }
            // Steps over the terminator, two bytes for ESC "\" and one for BEL; an unterminated
            // string runs i past the end.
            i += (i < text.size() && text[i] == k_esc) ? 2 : 1;
        } else if (kind >= 0x20 && kind <= 0x2F) {
            // Intermediate bytes (as in "ESC ( B"), then one final byte.
            while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2F) {
                ++i;
            }
            ++i;
        }
    }
    return out;
}

bool should_show_line(std::string_view line) {
    const std::string plain = strip_control_sequences(line);
    const std::string_view text = trim_whitespace(plain);
    // A line of only spaces or colour codes is hidden.
    if (text.empty()) {
        return false;
    }
    for (std::string_view phrase : k_hidden_phrases) {
        if (text.find(phrase) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool is_question(std::string_view buffer) {
    if (ends_with(buffer, "[Y/n] ")) {
        return true;
    }
    // Both parts are needed: a buffer ending in "]: " without "::" anywhere is not a question.
    return buffer.find("::") != std::string_view::npos && ends_with(buffer, "]: ");
}

}  // namespace dunefold::pacman
