#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace dunefold::pacman {

/// A child process whose standard input, output and error are a new
/// pseudo-terminal (its controlling terminal). Owns the master descriptor and
/// the child: destroying a `PtyProcess` whose child still runs terminates and
/// reaps it. Move-only.
class PtyProcess {
public:
    /// Starts `argv[0]` (found through PATH) with the given words, inheriting
    /// the environment and working directory; the window is 80×24. `extra_env`
    /// entries ("NAME=value") are set in the child only; a bare "NAME" removes
    /// that variable from the child's environment. Fails with the start error's
    /// text (also when the program cannot be executed), e.g. "No such file or
    /// directory".
    static util::Result<PtyProcess> spawn(const std::vector<std::string>& argv,
                                          const std::vector<std::string>& extra_env = {});

    PtyProcess(PtyProcess&& other) noexcept;
    PtyProcess& operator=(PtyProcess&& other) noexcept;
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;
    ~PtyProcess();

    enum class Alive { Yes, No, Error };
    /// Whether the child still runs (reaps it once it has ended).
    Alive is_alive();

    enum class ReadStatus { Data, WouldBlock, Interrupted, Eof, Error };
    struct ReadResult {
        ReadStatus status;
        std::string bytes;  // at most `max` bytes when status is Data
    };
    /// Reads what is available now without waiting (the descriptor is switched
    /// to non-blocking for this read and back afterwards). Once every holder of
    /// the terminal's other side has closed it, the answer is `Eof`.
    ReadResult read_now(std::size_t max = 1024);

    /// Sets the window size.
    bool set_window_size(unsigned short columns, unsigned short rows);

    /// Writes raw bytes to the child's terminal.
    bool write_bytes(std::string_view bytes);
    /// Sends a line: the text followed by "\n".
    bool send_line(std::string_view text) { return write_bytes(std::string(text) + "\n"); }

    /// The master descriptor (for poll); still owned by this object.
    [[nodiscard]] int master_fd() const { return m_master; }
    [[nodiscard]] pid_t pid() const { return m_pid; }
    /// The exit status once the child has been reaped (from `wait`/`is_alive`).
    [[nodiscard]] std::optional<int> exit_status() const { return m_status; }

    /// Waits for the child to end and returns its wait status.
    std::optional<int> wait();

    /// Terminates a child that still runs, reaps it and closes the master.
    void close();

private:
    PtyProcess(int master, pid_t pid) : m_master(master), m_pid(pid) {}
    int m_master = -1;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

/// The output of a captured run: standard output decoded as UTF-8 with
/// invalid sequences replaced (standard error is collected and dropped).
/// Absent when the program could not be started.
std::optional<std::string> run_captured(const std::vector<std::string>& argv);

}  // namespace dunefold::pacman
