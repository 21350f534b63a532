#pragma once

#include <optional>
#include <termios.h>

namespace dunefold::pacman {

/// Columns and rows of a terminal.
struct TerminalSize {
    unsigned short columns = 0;
    unsigned short rows = 0;
};

/// The size of the user's terminal, asked of standard input, output and error
/// in that order; absent when none of them is a terminal with a size.
std::optional<TerminalSize> user_terminal_size();

/// While alive, the terminal on `fd` hands over every key at once, without
/// echo, line editing or signal keys (Ctrl-C arrives as a byte), so keys can
/// be relayed to a program on another terminal that echoes and interprets them
/// itself. Output processing stays on. The previous mode is restored by the
/// destructor. Does nothing when `fd` is not a terminal.
class RawInputMode {
public:
    explicit RawInputMode(int fd);
    ~RawInputMode();
    RawInputMode(const RawInputMode&) = delete;
    RawInputMode& operator=(const RawInputMode&) = delete;

    [[nodiscard]] bool active() const { return m_saved.has_value(); }

private:
    int m_fd;
    std::optional<termios> m_saved;
};

}  // namespace dunefold::pacman
