/*
 * Holds the exact help output the command line is expected to print, split into the about line and
 * the command and option listing. expected_help joins them into the full text in plain or styled
 * form, for comparison with help_text.
 */
#pragma once

#include <string>
#include <string_view>

namespace dunefold::test {

/// The plain help text, byte for byte, as a user sees it.
inline constexpr std::string_view k_expected_about =
    "A system-information-style wrapper for pacman's Syu/Sy/Su commands\n";

inline constexpr std::string_view k_expected_after_help =
    "Commands:\n"
    "   no args      Show stats with sync to temp databases\n"
    "  -Sy           Sync package databases\n"
    "  -Su           Upgrade system\n"
    "  -Syu          Sync databases and upgrade system\n"
    "\n"
    "Options:\n"
    "      --ascii <ASCII>  Use custom ASCII art (path, built-in name, or NONE)\n"
    "      --local          Use local cached database (skip temp sync)\n"
    "  -d, --debug          Debug mode\n"
    "  -h, --help           Print help\n"
    "  -V, --version        Print version";

// Joins the about line, a blank line, the usage line, a blank line and the listing, then adds a
// final newline. Only the usage line differs between the two forms: the styled one wraps its parts
// in terminal escape sequences.
inline std::string expected_help(bool styled) {
    std::string out(k_expected_about);
    out += "\n";
    out += styled ? "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mdunefold\x1b[0m\n" : "Usage: dunefold\n";
    out += "\n";
    out += k_expected_after_help;
    out += "\n";
    return out;
}

}  // namespace dunefold::test
