#pragma once

#include "support/process.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace dunefold::test {

/// A pseudo-terminal pair (master and slave descriptors), both closed by the
/// destructor. For code under test that runs in this process.
class PtyPair {
public:
    explicit PtyPair(unsigned short rows = 24, unsigned short cols = 80);
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    [[nodiscard]] int master() const { return m_master; }
    [[nodiscard]] int slave() const { return m_slave; }
    void close_slave();
    /// Everything readable from the master within `timeout`, stopping early
    /// once nothing arrives for `quiet`.
    std::string drain(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000),
                      std::chrono::milliseconds quiet = std::chrono::milliseconds(100));

private:
    int m_master = -1;
    int m_slave = -1;
};

/// Points standard error (or another descriptor) at `fd` for the lifetime of
/// the object and restores it afterwards.
class RedirectFd {
public:
    RedirectFd(int target, int fd);
    ~RedirectFd();
    RedirectFd(const RedirectFd&) = delete;
    RedirectFd& operator=(const RedirectFd&) = delete;

private:
    int m_target;
    int m_saved;
};

struct PtyOptions {
    EnvOverrides env;
    std::optional<std::filesystem::path> cwd;
    unsigned short rows = 24;
    unsigned short cols = 80;
    /// When set, the child's standard error goes to this file instead of
    /// the terminal.
    std::optional<std::filesystem::path> stderr_file;
    /// When set, the child's standard output goes to this file instead of
    /// the terminal.
    std::optional<std::filesystem::path> stdout_file;
};

/// A child process whose controlling terminal is a fresh pseudo-terminal.
/// The destructor kills a child that is still running and reaps it.
class PtySession {
public:
    PtySession(const std::vector<std::string>& argv, const PtyOptions& options = {});
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    /// Sends bytes as if typed.
    void write(std::string_view text);
    void set_window_size(unsigned short rows, unsigned short cols);

    /// Reads until `needle` has appeared in the output or `timeout` passed;
    /// returns whether it appeared.
    bool read_until(std::string_view needle, std::chrono::milliseconds timeout = std::chrono::milliseconds(10'000));
    /// Reads for `duration` (or until the terminal closes).
    void read_for(std::chrono::milliseconds duration);
    /// Reads until the child has closed the terminal and exited; returns its
    /// exit status (absent when a signal ended it or it timed out).
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(30'000));

    /// Everything read from the terminal so far (output is in the terminal's
    /// cooked form: "\n" arrives as "\r\n").
    [[nodiscard]] const std::string& output() const { return m_output; }
    [[nodiscard]] pid_t pid() const { return m_pid; }

private:
    // One read with a timeout; false once the terminal is closed.
    bool read_some(std::chrono::milliseconds timeout);

    int m_master = -1;
    pid_t m_pid = -1;
    bool m_reaped = false;
    bool m_eof = false;
    std::optional<int> m_exit_code;
    std::string m_output;
};

}  // namespace dunefold::test
