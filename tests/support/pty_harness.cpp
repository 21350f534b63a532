/*
 * Test helpers for programs that need a real terminal. PtyPair opens a pseudo-terminal for code
 * running in this process, and RedirectFd points one of this process's descriptors at such a
 * terminal for a scope. PtySession forks a child whose controlling terminal is a new
 * pseudo-terminal. Its output collects in m_output through read_some, which read_until, read_for
 * and wait all call, and m_eof stays set once the terminal has closed. wait reaps the child and
 * stores its status, and the destructor kills and reaps a child that wait never reaped.
 */
#include "support/pty_harness.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace dunefold::test {

namespace {

using Clock = std::chrono::steady_clock;

// Returns pointers into `strings` plus a final null, the form exec expects; `strings` must outlive
// the result and must not be resized, or the pointers dangle.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

// Clamps to 0 once the deadline has passed, so callers can test for zero and poll never gets a
// negative timeout, which would mean waiting forever.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

PtyPair::PtyPair(unsigned short rows, unsigned short cols) {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = cols;
    // The window size is set when the pair is created. Both descriptors are then marked
    // close-on-exec so that processes started later do not inherit them.
    if (::openpty(&m_master, &m_slave, nullptr, nullptr, &ws) != 0) {
        throw std::system_error(errno, std::generic_category(), "openpty");
    }
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
    close_slave();
    if (m_master >= 0) {
        ::close(m_master);
    }
}

// Setting -1 makes a second call, and the destructor, skip the close.
void PtyPair::close_slave() {
    if (m_slave >= 0) {
        ::close(m_slave);
        m_slave = -1;
    }
}

// Each poll waits at most min(time left, quiet). With the defaults 2000/100 it returns 100 ms
// after the last chunk arrives, or at 2000 ms if data keeps coming; a read error or end of file
// also ends it.
std::string PtyPair::drain(std::chrono::milliseconds timeout, std::chrono::milliseconds quiet) {
    std::string out;
    const auto deadline = Clock::now() + timeout;
    char buffer[4096];
    while (Clock::now() < deadline) {
        pollfd pfd{m_master, POLLIN, 0};
        const int wait_ms = std::min(remaining_ms(deadline), static_cast<int>(quiet.count()));
        const int ready = ::poll(&pfd, 1, wait_ms);
        if (ready <= 0) {
            break;
        }
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// The original target is duplicated before dup2 overwrites it; the destructor restores it from
// that copy.
RedirectFd::RedirectFd(int target, int fd) : m_target(target), m_saved(::dup(target)) {
    if (m_saved < 0 || ::dup2(fd, target) < 0) {
        throw std::system_error(errno, std::generic_category(), "dup2");
    }
}

RedirectFd::~RedirectFd() {
    ::dup2(m_saved, m_target);
    ::close(m_saved);
}

// Arguments and environment are turned into pointer arrays before the fork, so the child does no
// allocation between forkpty and execvpe.
PtySession::PtySession(const std::vector<std::string>& argv, const PtyOptions& options) {
    std::vector<std::string> args = argv;
    std::vector<std::string> env = child_environment(options.env);
    std::vector<char*> arg_ptrs = pointers(args);
    std::vector<char*> env_ptrs = pointers(env);
    winsize ws{};
    ws.ws_row = options.rows;
    ws.ws_col = options.cols;
    // In the child, forkpty makes the slave the controlling terminal and standard input, output
    // and error; the parent gets the master in m_master.
    m_pid = ::forkpty(&m_master, nullptr, nullptr, &ws);
    if (m_pid < 0) {
        throw std::system_error(errno, std::generic_category(), "forkpty");
    }
    if (m_pid == 0) {
        // These redirections run after forkpty, so they replace only descriptor 2 or 1 and
        // standard input stays the terminal.
        if (options.stderr_file) {
            // Exit status 126 marks a setup failure (open, dup2 or chdir), and 127 marks a failed
            // execvpe.
            const int fd = ::open(options.stderr_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, 2) < 0) {
                ::_exit(126);
            }
        }
        if (options.stdout_file) {
            const int fd = ::open(options.stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, 1) < 0) {
                ::_exit(126);
            }
        }
        if (options.cwd && ::chdir(options.cwd->c_str()) != 0) {
            ::_exit(126);
        }
        ::execvpe(arg_ptrs[0], arg_ptrs.data(), env_ptrs.data());
        ::_exit(127);
    }
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
}

// Only a child that wait has not reaped is killed, which avoids signalling a pid that may already
// be reused.
PtySession::~PtySession() {
    if (!m_reaped && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    if (m_master >= 0) {
        ::close(m_master);
    }
}

// Loops because write may accept only part of the text. EINTR retries; any other failure records a
// non-fatal test failure and drops the rest.
void PtySession::write(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(m_master, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ADD_FAILURE() << "PtySession::write: " << std::strerror(errno);
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Changing the size on the master sends SIGWINCH to the terminal's foreground process group.
void PtySession::set_window_size(unsigned short rows, unsigned short cols) {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = cols;
    ::ioctl(m_master, TIOCSWINSZ, &ws);
}

// Returns true on data, on a plain timeout and on EINTR; it returns false only once the terminal
// has closed (or poll fails otherwise), so callers go on looping until their own deadline.
bool PtySession::read_some(std::chrono::milliseconds timeout) {
    if (m_eof) {
        return false;
    }
    pollfd pfd{m_master, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
    if (ready < 0) {
        return errno == EINTR;
    }
    if (ready == 0) {
        return true;
    }
    char buffer[4096];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n > 0) {
        m_output.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && errno == EINTR) {
        return true;
    }
    // EIO: every slave descriptor is closed.
    m_eof = true;
    return false;
}

// Searches all output read so far, not only new data, so text from earlier reads also counts.
// Because read_some returns true on timeout, the loop runs until the deadline or until the
// terminal closes.
bool PtySession::read_until(std::string_view needle, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (m_output.find(needle) == std::string::npos) {
        const int left = remaining_ms(deadline);
        if (left == 0 || !read_some(std::chrono::milliseconds(left))) {
            return m_output.find(needle) != std::string::npos;
        }
    }
    return true;
}

// Stops early only when the terminal closes.
void PtySession::read_for(std::chrono::milliseconds duration) {
    const auto deadline = Clock::now() + duration;
    while (remaining_ms(deadline) > 0 && read_some(std::chrono::milliseconds(remaining_ms(deadline)))) {
    }
}

// Later calls return the stored status. Otherwise it reads in slices of at most 200 ms and checks
// for exit without blocking after each one.
std::optional<int> PtySession::wait(std::chrono::milliseconds timeout) {
    if (m_reaped) {
        return m_exit_code;
    }
    const auto deadline = Clock::now() + timeout;
    while (remaining_ms(deadline) > 0 && read_some(std::chrono::milliseconds(std::min(remaining_ms(deadline), 200)))) {
        // A child that exited while something else still holds the terminal
        // open never produces EIO; stop once it is gone and quiet.
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_reaped = true;
            // Collects output the child wrote just before exiting that is still buffered in the
            // terminal.
            read_for(std::chrono::milliseconds(50));
            if (WIFEXITED(status)) {
                m_exit_code = WEXITSTATUS(status);
            }
            return m_exit_code;
        }
    }
    // Reached when the terminal closed or time ran out; after a timeout the child is killed before
    // the blocking waitpid.
    int status = 0;
    if (remaining_ms(deadline) == 0) {
        ADD_FAILURE() << "PtySession: child " << m_pid << " still running after " << timeout.count() << " ms";
        ::kill(m_pid, SIGKILL);
    }
    ::waitpid(m_pid, &status, 0);
    m_reaped = true;
    // A status is kept only for a normal exit within the deadline; a signal, or an exit seen only
    // after the deadline, leaves it absent.
    if (WIFEXITED(status) && remaining_ms(deadline) > 0) {
        m_exit_code = WEXITSTATUS(status);
    }
    return m_exit_code;
}

}  // namespace dunefold::test
