/*
 * Turns pacman -Sy output into per-repository progress. Each output line is split into the screen
 * lines it draws, by walking its escape sequences. Each screen line is trimmed and matched against
 * "is up to date" or a trailing percentage, and the match updates a SyncProgress that the caller
 * keeps across lines. format_sync_progress renders the three repositories as one status text.
 */
#include "pacman/sync_progress.hpp"

#include <optional>
#include <vector>

namespace dunefold::pacman {

namespace {

constexpr char k_escape = '\x1b';

// Only the six ASCII whitespace characters count, whatever the locale.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Final bytes of the CSI sequences that leave the current screen line or clear
// it: cursor up/down/next/previous line, cursor position, erase in display or
// line. Text before them and text after them belong to different lines.
bool ends_screen_line(char final_byte) {
    switch (final_byte) {
        case 'A':
        case 'B':
        case 'E':
        case 'F':
        case 'H':
        case 'f':
        case 'J':
        case 'K':
            return true;
        default:
            return false;
    }
}

// The screen lines of one output line, control sequences removed.
std::vector<std::string> screen_lines(std::string_view line) {
    // Starts with one empty screen line, so text before any sequence has somewhere to go.
    std::vector<std::string> lines(1);
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c != k_escape) {
            lines.back().push_back(c);
            ++i;
            continue;
        }
        ++i;
        if (i >= line.size()) {
            break;
        }
        if (line[i] == '[') {
            // CSI: parameter and intermediate bytes, then one final byte.
            ++i;
            // Bytes outside 0x40–0x7e are parameter or intermediate bytes; the first byte in that
            // range is the final byte. For example, in ESC "[2K", "2" is skipped and 'K' ends the
            // sequence.
            while (i < line.size() && (static_cast<unsigned char>(line[i]) < 0x40 ||
                                       static_cast<unsigned char>(line[i]) > 0x7e)) {
                ++i;
            }
            // A sequence cut off at the end of the text is dropped.
            if (i >= line.size()) {
                break;
            }
            // A new screen line is started only when the current one has text, so a run such as
            // ESC "[1A" ESC "[2K" makes no empty entries.
            if (ends_screen_line(line[i]) && !lines.back().empty()) {
                lines.emplace_back();
            }
            ++i;
        } else if (line[i] == ']') {
            // OSC: up to BEL or the string terminator ESC "\".
            ++i;
            // The OSC body is skipped and none of its text is kept.
            while (i < line.size() && line[i] != '\a' && line[i] != k_escape) {
                ++i;
            }
            if (i < line.size() && line[i] == k_escape) {
                ++i;
            }
            // Steps past the BEL or the backslash; for an unterminated OSC, i passes the end and
            // the loop stops.
            ++i;
        } else {
            // A two-character escape such as ESC "7".
            ++i;
        }
    }
    return lines;
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) {
            ++i;
        }
        if (i > start) {
            out.push_back(text.substr(start, i - start));
        }
    }
    return out;
}

// An unsigned 8-bit decimal: optional "+", digits only, at most 255.
std::optional<std::uint8_t> parse_percent(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Stops as soon as the value passes 255, so long digit strings cannot overflow: "+42"
        // gives 42, "256" gives nothing.
        if (value > 255) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint8_t>(value);
}

void parse_screen_line(SyncProgress& progress, std::string_view text) {
    text = trim(text);
    // Only the done flag is set here, not the percentage. The repository name is matched as a
    // prefix of the text.
    if (text.find("is up to date") != std::string_view::npos) {
        if (text.substr(0, 4) == "core") {
            progress.core_done = true;
        } else if (text.substr(0, 5) == "extra") {
            progress.extra_done = true;
        } else if (text.substr(0, 8) == "multilib") {
            progress.multilib_done = true;
        }
        return;
    }
    const auto parts = words(text);
    if (parts.size() < 2) {
        return;
    }
    const std::string_view last = parts.back();
    // At least one digit must come before the '%'.
    if (last.size() < 2 || last.back() != '%') {
        return;
    }
    const auto percent = parse_percent(last.substr(0, last.size() - 1));
    if (!percent) {
        return;
    }
    // Any value from 100 to 255 counts as done.
    const bool done = *percent > 99;
    // The first word must match exactly; lines that start with any other word are ignored.
    if (parts.front() == "multilib") {
        progress.multilib_percent = *percent;
        progress.multilib_done = done;
    } else if (parts.front() == "extra") {
        progress.extra_percent = *percent;
        progress.extra_done = done;
    } else if (parts.front() == "core") {
        progress.core_percent = *percent;
        progress.core_done = done;
    }
}

std::string repository_text(bool done, std::uint8_t percent) {
    if (done) {
        return "\u2713";
    }
    return std::to_string(percent) + "%";
}

}  // namespace

// Screen lines are parsed in order, so a later redraw of the same repository overrides an earlier
// one.
void parse_sync_line(SyncProgress& progress, std::string_view line) {
    for (const auto& screen_line : screen_lines(line)) {
        parse_screen_line(progress, screen_line);
    }
}

std::string format_sync_progress(const SyncProgress& progress) {
    return "core " + repository_text(progress.core_done, progress.core_percent) + " | extra " +
           repository_text(progress.extra_done, progress.extra_percent) + " | multilib " +
           repository_text(progress.multilib_done, progress.multilib_percent);
}

}  // namespace dunefold::pacman
