/*
 * Decides from environment variables and the descriptor whether to emit colour sequences, and
 * reads a terminal's size in cells through the TIOCGWINSZ ioctl.
 */
#include "util/terminal.hpp"

#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace dunefold::util {

namespace {

bool env_is(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v != nullptr && std::strcmp(v, value) == 0;
}

bool env_non_empty(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}

}  // namespace

bool terminal_supports_color(int fd) {
    if (env_non_empty("NO_COLOR")) {
        return false;
    }
    // Checked after NO_COLOR, so NO_COLOR still wins; otherwise it forces colour even for a
    // descriptor that is not a terminal.
    if (env_non_empty("CLICOLOR_FORCE") && !env_is("CLICOLOR_FORCE", "0")) {
        return true;
    }
    if (env_is("CLICOLOR", "0")) {
        return false;
    }
    if (::isatty(fd) != 1) {
        return false;
    }
    return env_non_empty("TERM") && !env_is("TERM", "dumb");
}

std::optional<TerminalSize> terminal_size(int fd) {
    winsize ws{};
    // A zero column count is treated like a failed ioctl, so callers never receive a width of 0.
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) {
        return std::nullopt;
    }
    return TerminalSize{ws.ws_row, ws.ws_col};
}

}  // namespace dunefold::util
