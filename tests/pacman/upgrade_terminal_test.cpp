/*
 * Tests the terminal and signal helpers on real descriptors. RawInputMode runs on a
 * pseudo-terminal and on /dev/null. SignalRelay receives signals raised in this process.
 * signal_for_pacman's mapping is checked before a signal is forwarded.
 */
#include "pacman/upgrade_signals.hpp"
#include "pacman/upgrade_terminal.hpp"
#include "support/pty_harness.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace dunefold::pacman {
namespace {

// A failed read records a test failure but lets the test continue, returning zeroed modes.
termios modes_of(int fd) {
    termios mode{};
    EXPECT_EQ(tcgetattr(fd, &mode), 0);
    return mode;
}

// Raw mode must clear echo, line editing, signal keys and CR-to-NL input translation. Leaving the
// scope must restore the input, output and local flags exactly.
TEST(RawInputMode, HandsKeysOverAndPutsTheTerminalBack) {
    test::PtyPair pty;
    const termios before = modes_of(pty.slave());
    {
        RawInputMode raw(pty.slave());
        ASSERT_TRUE(raw.active());
        const termios during = modes_of(pty.slave());
        EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0U);
        EXPECT_EQ(during.c_iflag & ICRNL, 0U);
        // Output is still translated, so relayed lines keep their layout.
        EXPECT_NE(during.c_oflag & OPOST, 0U);
    }
    const termios after = modes_of(pty.slave());
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// /dev/null is not a terminal, so the guard reports itself inactive.
TEST(RawInputMode, LeavesWhatIsNoTerminalAlone) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        RawInputMode raw(fd);
        EXPECT_FALSE(raw.active());
    }
    ::close(fd);
}

// take returns the signals caught since the last call. Only SIGINT marks the relay interrupted.
// After the relay ends, the mask for each of the six listed signals matches its earlier state.
TEST(SignalRelay, CollectsSignalsWhileAliveOnly) {
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    {
        SignalRelay relay;
        ASSERT_GE(relay.fd(), 0);
        ASSERT_EQ(::raise(SIGWINCH), 0);
        EXPECT_EQ(relay.take(), std::vector<int>{SIGWINCH});
        EXPECT_FALSE(relay.interrupted());
        // Without the relay this would end the test program.
        ASSERT_EQ(::raise(SIGINT), 0);
        EXPECT_EQ(relay.take(), std::vector<int>{SIGINT});
        EXPECT_TRUE(relay.interrupted());
    }
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH}) {
        EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << sig;
    }
}

// Stop requests SIGINT, SIGTERM and SIGQUIT all reach pacman as SIGINT, SIGHUP is kept, and
// SIGPIPE and SIGWINCH are not forwarded.
TEST(SignalForPacman, OnlyStopsThatPacmanHandlesSafely) {
    EXPECT_EQ(signal_for_pacman(SIGINT), SIGINT);
    EXPECT_EQ(signal_for_pacman(SIGTERM), SIGINT);
    EXPECT_EQ(signal_for_pacman(SIGQUIT), SIGINT);
    EXPECT_EQ(signal_for_pacman(SIGHUP), SIGHUP);
    EXPECT_EQ(signal_for_pacman(SIGPIPE), std::nullopt);
    EXPECT_EQ(signal_for_pacman(SIGWINCH), std::nullopt);
}

}  // namespace
}  // namespace dunefold::pacman
