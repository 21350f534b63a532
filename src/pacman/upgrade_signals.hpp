#pragma once

#include <csignal>
#include <optional>
#include <vector>

namespace dunefold::pacman {

/// While alive, the signals that would end or disturb the program during a
/// pacman run (SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH) are held
/// back and collected on a descriptor instead, so the run can pass them on to
/// pacman, wait for it to end and put the terminal back. The previous signal
/// mask is restored by the destructor. Create it on the main thread before
/// any other thread starts (threads inherit the mask).
class SignalRelay {
public:
    SignalRelay();
    ~SignalRelay();
    SignalRelay(const SignalRelay&) = delete;
    SignalRelay& operator=(const SignalRelay&) = delete;

    /// The descriptor to poll; -1 when the signals could not be collected.
    [[nodiscard]] int fd() const { return m_fd; }

    /// The signals received since the last call, oldest first.
    std::vector<int> take();

    /// Whether an ending signal (SIGINT, SIGQUIT, SIGTERM, SIGHUP) came.
    [[nodiscard]] bool interrupted() const { return m_interrupted; }

private:
    int m_fd = -1;
    sigset_t m_previous{};
    bool m_interrupted = false;
};

/// The signal to send to pacman for one the program received: pacman stops
/// safely on SIGINT and SIGHUP (a transaction being committed is finished up
/// to a safe point), but SIGTERM and SIGQUIT would kill it on the spot, so
/// those become SIGINT. Absent for signals not passed on.
std::optional<int> signal_for_pacman(int received);

}  // namespace dunefold::pacman
