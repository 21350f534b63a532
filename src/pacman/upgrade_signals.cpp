/*
 * Blocks the relayed signals for the calling thread and collects them on a nonblocking signalfd,
 * which the session polls and drains with take(). The destructor drains and closes the descriptor,
 * then restores the mask saved by the constructor.
 */
#include "pacman/upgrade_signals.hpp"

#include <cerrno>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace dunefold::pacman {

namespace {

sigset_t relayed_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH}) {
        sigaddset(&set, sig);
    }
    return set;
}

}  // namespace

SignalRelay::SignalRelay() {
    const sigset_t set = relayed_signals();
    // If blocking fails, m_fd stays -1 and take() returns nothing.
    if (pthread_sigmask(SIG_BLOCK, &set, &m_previous) != 0) {
        return;
    }
    m_fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

SignalRelay::~SignalRelay() {
    if (m_fd >= 0) {
        // Draining first consumes pending signals, so they are not delivered once the old mask
        // unblocks them.
        take();
        ::close(m_fd);
    }
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

std::vector<int> SignalRelay::take() {
    std::vector<int> received;
    if (m_fd < 0) {
        return received;
    }
    signalfd_siginfo info{};
    for (;;) {
        ssize_t n = ::read(m_fd, &info, sizeof info);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A short read, or EAGAIN once the nonblocking queue is empty, ends the loop.
        if (n != static_cast<ssize_t>(sizeof info)) {
            break;
        }
        const int sig = static_cast<int>(info.ssi_signo);
        if (sig == SIGINT || sig == SIGQUIT || sig == SIGTERM || sig == SIGHUP) {
            m_interrupted = true;
        }
        received.push_back(sig);
    }
    return received;
}

std::optional<int> signal_for_pacman(int received) {
    switch (received) {
    case SIGINT:
    case SIGQUIT:
    case SIGTERM:
        return SIGINT;
    case SIGHUP:
        return SIGHUP;
    default:
        return std::nullopt;
    }
}

}  // namespace dunefold::pacman
