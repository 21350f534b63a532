/*
 * Reads the user's terminal size and puts an input terminal into raw mode for as long as a
 * RawInputMode lives.
 */
#include "pacman/upgrade_terminal.hpp"

#include <array>
#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace dunefold::pacman {

std::optional<TerminalSize> user_terminal_size() {
    for (int fd : std::array{STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        winsize size{};
        // A zero width or height counts as unknown, so the next stream is tried.
        if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            return TerminalSize{size.ws_col, size.ws_row};
        }
    }
    return std::nullopt;
}

RawInputMode::RawInputMode(int fd) : m_fd(fd) {
    termios saved{};
    if (!isatty(fd) || tcgetattr(fd, &saved) != 0) {
        return;
    }
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) == 0) {
        // m_saved is set only after raw mode took effect, so the destructor restores nothing after
        // a failure.
        m_saved = saved;
    }
}

RawInputMode::~RawInputMode() {
    if (m_saved) {
        while (tcsetattr(m_fd, TCSANOW, &*m_saved) != 0 && errno == EINTR) {
        }
    }
}

}  // namespace dunefold::pacman
