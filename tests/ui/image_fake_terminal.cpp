/*
 * Plays the terminal side of a pseudo-terminal so that code which queries a real terminal can be
 * tested. run_on_fake_terminal opens the pair and forks; the child makes the slave its controlling
 * terminal, runs the given function and sends the string result back through a pipe. The parent
 * polls the master and the pipe together. It records every byte the child writes, answers once
 * when a device-attributes query appears, can send SIGINT, and stops when the pipe reaches end of
 * file or ten seconds pass.
 */
#include "ui/image_fake_terminal.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace dunefold::test {

namespace {

using Clock = std::chrono::steady_clock;

// Retries after EINTR and continues after short writes. Any other failure, or a zero-byte write,
// stops silently and leaves the rest unwritten.
void write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// The child side: a session of its own with the pseudo-terminal as its
// controlling terminal, then `child` (in a background group on request), its
// result written to `result_fd`.
[[noreturn]] void run_child(int slave, int result_fd, const std::function<std::string()>& child,
                            bool in_background) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    // The intermediate process stays in the session's first group and only waits, so the worker,
    // in a group of its own, is what runs outside the foreground. End of file on the pipe comes
    // only once both have exited.
    if (in_background) {
        const pid_t worker = ::fork();
        if (worker == 0) {
            ::setpgid(0, 0);
            write_all(result_fd, child());
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(worker, &status, 0);
        ::_exit(0);
    }
    write_all(result_fd, child());
    ::_exit(0);
}

// Answers are concatenated in a fixed order: kitty status, then cell-size report, then device
// attributes. Each absent field is skipped.
std::string answers_for(const FakeTerminal& terminal) {
    std::string out;
    if (terminal.kitty_status) {
        out += "\x1b_Gi=31;" + *terminal.kitty_status + "\x1b\\";
    }
    if (terminal.cell_report) {
        out += "\x1b[6;" + *terminal.cell_report + "t";
    }
    if (terminal.device_attributes) {
        out += "\x1b[?" + *terminal.device_attributes + "c";
    }
    return out;
}

}  // namespace

FakeTerminalRun run_on_fake_terminal(const FakeTerminal& terminal, const std::function<std::string()>& child,
                                     bool in_background, std::optional<std::chrono::milliseconds> interrupt_after) {
    FakeTerminalRun run;
    int master = -1;
    int slave = -1;
    // 24 rows and 80 columns, plus the configured pixel size, which may be zero.
    winsize size{24, 80, terminal.pixel_width, terminal.pixel_height};
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        run.result = "openpty failed";
        return run;
    }
    int result_pipe[2];
    if (::pipe2(result_pipe, O_CLOEXEC) != 0) {
        ::close(master);
        ::close(slave);
        run.result = "pipe failed";
        return run;
    }
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(master);
        ::close(result_pipe[0]);
        // run_child never returns, so the child never reaches the parent's loop below.
        run_child(slave, result_pipe[1], child, in_background);
    }
    ::close(slave);
    ::close(result_pipe[1]);

    // Ten seconds from the fork bound the whole run. The 10 ms poll timeout lets the interrupt and
    // deadline checks run even when nothing arrives.
    const auto deadline = start + std::chrono::seconds(10);
    bool answered = false;
    bool result_done = false;
    std::optional<Clock::time_point> first_query;
    while (!result_done && Clock::now() < deadline) {
        // Timed from the first bytes the child wrote, whatever they were. Resetting
        // interrupt_after makes SIGINT go out at most once.
        if (interrupt_after && first_query && Clock::now() >= *first_query + *interrupt_after) {
            ::kill(pid, SIGINT);
            interrupt_after.reset();
        }
        pollfd fds[2] = {{master, POLLIN, 0}, {result_pipe[0], POLLIN, 0}};
        if (::poll(fds, 2, 10) < 0 && errno != EINTR) {
            break;
        }
        char buffer[4096];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                run.terminal_input.append(buffer, static_cast<std::size_t>(n));
                if (!first_query) {
                    first_query = Clock::now();
                }
            }
        }
        // Searched in everything gathered so far, so a query split across two reads is still
        // found. The answers are written only once.
        if (!answered && run.terminal_input.find("\x1b[c") != std::string::npos) {
            write_all(master, answers_for(terminal));
            answered = true;
        }
        // A hang-up with no data gives a read of 0, and that, like a read error, is taken as the
        // end of the result.
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = ::read(result_pipe[0], buffer, sizeof buffer);
            if (n > 0) {
                run.result.append(buffer, static_cast<std::size_t>(n));
            } else {
                result_done = true;
                run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            }
        }
    }
    // A child still running at the deadline is killed, so the waitpid below cannot block forever.
    run.timed_out = !result_done;
    if (run.timed_out) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // In background mode this is the intermediate process's status.
    if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    termios mode{};
    // Read through the master after the child is gone; both ECHO and ICANON must be set for the
    // terminal to count as restored.
    run.terminal_restored = ::tcgetattr(master, &mode) == 0 && (mode.c_lflag & ECHO) && (mode.c_lflag & ICANON);
    ::close(result_pipe[0]);
    ::close(master);
    return run;
}

}  // namespace dunefold::test
