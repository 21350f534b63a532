/*
 * Starts child processes in two ways. `spawn` gives the child a new pseudo-terminal as its
 * controlling terminal and standard streams, and returns a PtyProcess that owns the master
 * descriptor, the pid and a cached wait status. `run_captured` runs a program on plain pipes and
 * collects its standard output. `spawn` builds the argument and environment arrays before forking;
 * the child reports an exec failure through a close-on-exec pipe, so the parent reads end of file
 * on success. `is_alive` and `wait` reap the child once and store its status, and `close` uses
 * that status to decide whether the child's group must still be hung up and killed.
 */
#include "pacman/pty_process.hpp"

#include "util/utf8.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace dunefold::pacman {

namespace {

// The new terminal starts 80 columns wide and 24 rows high, so a program that asks for its size
// gets a usable answer before `set_window_size` is called.
constexpr unsigned short k_default_columns = 80;
constexpr unsigned short k_default_rows = 24;
// How long a child may take to end after the hang-up before it is killed.
constexpr auto k_close_grace = std::chrono::seconds(3);
// Interval between non-blocking reap checks while `close` waits; the 3-second grace allows about
// 300 checks.
constexpr auto k_reap_poll = std::chrono::milliseconds(10);

// The descriptor is set to -1 after closing, so a second call on the same variable does nothing.
void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

std::string errno_text(int error) { return std::strerror(error); }

// The environment for the child: ours, with `extra_env` applied ("NAME=value"
// sets, a bare "NAME" removes). Built before the fork so the child only execs.
std::vector<std::string> child_environment(const std::vector<std::string>& extra_env) {
    std::vector<std::string> env;
    auto name_of = [](const std::string& entry) { return std::string_view(entry).substr(0, entry.find('=')); };
    for (char** item = environ; item != nullptr && *item != nullptr; ++item) {
        std::string entry(*item);
        bool overridden = false;
        for (const auto& extra : extra_env) {
            // Names are compared, so both "NAME=value" and a bare "NAME" drop our entry. Only
            // entries containing '=' are added back below. For example, extra {"LC_ALL=C", "LANG"}
            // removes LANG and replaces any LC_ALL with LC_ALL=C.
            if (name_of(extra) == name_of(entry)) {
                overridden = true;
                break;
            }
        }
        if (!overridden) {
            env.push_back(std::move(entry));
        }
    }
    for (const auto& extra : extra_env) {
        if (extra.find('=') != std::string::npos) {
            env.push_back(extra);
        }
    }
    return env;
}

// The pointers point into the strings' own buffers, so `words` must outlive the array and must not
// change while the array is used. The trailing null ends the list, as exec and spawn expect.
std::vector<char*> pointers_to(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (auto& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Signals the program may handle or ignore itself, put back to their defaults
// in a child before it runs its program.
constexpr std::array<int, 8> k_reset_signals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH, SIGCHLD, SIGTSTP};

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void exec_in_child(int slave, int master, int error_pipe, char* const* argv, char* const* envp) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    // Ignored signals stay ignored across exec and blocked signals stay blocked, so the
    // dispositions and the mask are both reset before exec.
    for (int sig : k_reset_signals) {
        sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    ::close(master);
    // setsid makes the child a session leader with no controlling terminal, which TIOCSCTTY needs;
    // the slave then becomes standard input, output and error. The chain stops at the first
    // failing call, and errno holds that call's error.
    const bool terminal_ready = setsid() >= 0 && ioctl(slave, TIOCSCTTY, 0) >= 0 && dup2(slave, STDIN_FILENO) >= 0 &&
                                dup2(slave, STDOUT_FILENO) >= 0 && dup2(slave, STDERR_FILENO) >= 0;
    if (terminal_ready) {
        // The slave is closed only when it is not one of descriptors 0–2; otherwise closing it
        // would close one of the new standard streams.
        if (slave > STDERR_FILENO) {
            ::close(slave);
        }
        // execvpe returns only on failure, and then errno is sent to the parent below.
        execvpe(argv[0], argv, envp);
    }
    int error = errno;
    // The pipe is close-on-exec: the parent sees either this number or end of file.
    [[maybe_unused]] auto written = ::write(error_pipe, &error, sizeof error);
    // 127 is the shell's status for a command that could not be run; the parent takes the real
    // reason from the pipe.
    _exit(127);
}

// Reads the child's start error from the close-on-exec pipe: absent when the
// exec succeeded (end of file).
std::optional<int> read_start_error(int fd) {
    int error = 0;
    std::size_t got = 0;
    // Retries after EINTR and stops at end of file or on an error. A partial number counts as no
    // error.
    while (got < sizeof error) {
        ssize_t n = ::read(fd, reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got < sizeof error) {
        return std::nullopt;
    }
    return error;
}

// Retries waitpid while signals interrupt it. Returns the pid, or -1 on any other failure.
pid_t wait_blocking(pid_t pid, int& status) {
    pid_t r = 0;
    do {
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

util::Result<PtyProcess> PtyProcess::spawn(const std::vector<std::string>& argv,
                                           const std::vector<std::string>& extra_env) {
    // An empty argv fails with EINVAL's text before any descriptor is opened.
    if (argv.empty()) {
        return util::failure(errno_text(EINVAL));
    }
    std::vector<std::string> words = argv;
    std::vector<std::string> env = child_environment(extra_env);
    std::vector<char*> argv_ptrs = pointers_to(words);
    std::vector<char*> env_ptrs = pointers_to(env);

    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = k_default_columns;
    size.ws_row = k_default_rows;
    if (openpty(&master, &slave, nullptr, nullptr, &size) < 0) {
        return util::failure(errno_text(errno));
    }
    // Both ends are marked close-on-exec, so the program does not inherit extra copies. dup2
    // clears the flag, so the child's descriptors 0–2 stay open.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);

    int error_pipe[2];
    if (pipe2(error_pipe, O_CLOEXEC) < 0) {
        int error = errno;
        close_fd(master);
        close_fd(slave);
        return util::failure(errno_text(error));
    }

    pid_t pid = fork();
    if (pid < 0) {
        int error = errno;
        close_fd(master);
        close_fd(slave);
        close_fd(error_pipe[0]);
        close_fd(error_pipe[1]);
        return util::failure(errno_text(error));
    }
    if (pid == 0) {
        exec_in_child(slave, master, error_pipe[1], argv_ptrs.data(), env_ptrs.data());
    }

    // The parent must close its copies of the slave and of the pipe's write end. Otherwise
    // read_start_error never sees end of file, and reads from the master never report the
    // terminal's closing.
    close_fd(slave);
    close_fd(error_pipe[1]);
    std::optional<int> start_error = read_start_error(error_pipe[0]);
    close_fd(error_pipe[0]);
    // A child that failed to start has already called _exit(127); it is reaped here so it does not
    // stay a zombie.
    if (start_error) {
        int status = 0;
        wait_blocking(pid, status);
        close_fd(master);
        return util::failure(errno_text(*start_error));
    }
    return PtyProcess(master, pid);
}

// The moved-from object is left with -1 and no status, so its destructor neither signals nor
// closes anything.
PtyProcess::PtyProcess(PtyProcess&& other) noexcept
    : m_master(std::exchange(other.m_master, -1)),
      m_pid(std::exchange(other.m_pid, -1)),
      m_status(std::exchange(other.m_status, std::nullopt)) {}

// close() runs first, so any child this object already owned is terminated and reaped before it
// takes over the other's child.
PtyProcess& PtyProcess::operator=(PtyProcess&& other) noexcept {
    if (this != &other) {
        close();
        m_master = std::exchange(other.m_master, -1);
        m_pid = std::exchange(other.m_pid, -1);
        m_status = std::exchange(other.m_status, std::nullopt);
    }
    return *this;
}

PtyProcess::~PtyProcess() { close(); }

// After the child is reaped, its status is cached and answers every later call, so waitpid is
// never called again on a pid that is already reaped. Error covers "no child" and a failing
// waitpid.
PtyProcess::Alive PtyProcess::is_alive() {
    if (m_status) {
        return Alive::No;
    }
    if (m_pid < 0) {
        return Alive::Error;
    }
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == 0) {
        return Alive::Yes;
    }
    if (r == m_pid) {
        m_status = status;
        return Alive::No;
    }
    return Alive::Error;
}

PtyProcess::ReadResult PtyProcess::read_now(std::size_t max) {
    if (m_master < 0) {
        return {ReadStatus::Error, {}};
    }
    // The original flags are put back after this one read, so other users of master_fd keep their
    // blocking mode.
    int flags = fcntl(m_master, F_GETFL);
    if (flags < 0) {
        return {ReadStatus::Error, {}};
    }
    fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
    std::string bytes(max, '\0');
    ssize_t n = ::read(m_master, bytes.data(), max);
    // errno is saved before the restoring fcntl can change it.
    int error = errno;
    fcntl(m_master, F_SETFL, flags);
    if (n > 0) {
        bytes.resize(static_cast<std::size_t>(n));
        return {ReadStatus::Data, std::move(bytes)};
    }
    if (n == 0) {
        return {ReadStatus::Eof, {}};
    }
    switch (error) {
    case EAGAIN:
        return {ReadStatus::WouldBlock, {}};
    case EINTR:
        return {ReadStatus::Interrupted, {}};
    case EIO:
        // Linux reports a terminal whose other side is closed as EIO.
        return {ReadStatus::Eof, {}};
    default:
        return {ReadStatus::Error, {}};
    }
}

bool PtyProcess::set_window_size(unsigned short columns, unsigned short rows) {
    if (m_master < 0) {
        return false;
    }
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    return ioctl(m_master, TIOCSWINSZ, &size) == 0;
}

// Keeps writing after short writes and retries EINTR until every byte is written. Any other error
// returns false, and some bytes may already have been written.
bool PtyProcess::write_bytes(std::string_view bytes) {
    if (m_master < 0) {
        return false;
    }
    while (!bytes.empty()) {
        ssize_t n = ::write(m_master, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Returns the cached status if there is one; otherwise it blocks. If waitpid fails, the result
// stays absent.
std::optional<int> PtyProcess::wait() {
    if (m_status) {
        return m_status;
    }
    if (m_pid < 0) {
        return std::nullopt;
    }
    int status = 0;
    if (wait_blocking(m_pid, status) == m_pid) {
        m_status = status;
    }
    return m_status;
}

void PtyProcess::close() {
    // Only a child that has not been reaped is signalled. The negative pid addresses the process
    // group, whose id is the child's pid because the child called setsid. SIGCONT lets a stopped
    // child act on the hang-up.
    if (m_pid >= 0 && !m_status) {
        // The child leads its own session and process group: hang up on the
        // whole group, then give it a moment before killing it.
        ::kill(-m_pid, SIGHUP);
        ::kill(m_pid, SIGCONT);
        // Closing the master also hangs up the terminal for every process still using it.
        close_fd(m_master);
        auto deadline = std::chrono::steady_clock::now() + k_close_grace;
        while (is_alive() == Alive::Yes && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(k_reap_poll);
        }
        // Still running after the grace period (or waitpid failed), so the group and the child are
        // killed, then reaped with a blocking wait.
        if (!m_status) {
            ::kill(-m_pid, SIGKILL);
            ::kill(m_pid, SIGKILL);
            wait();
        }
    }
    close_fd(m_master);
    // With pid -1, later close() and wait() calls do not signal or wait again; the cached status
    // stays, so exit_status still reports it.
    m_pid = -1;
}

std::optional<std::string> run_captured(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> words = argv;
    std::vector<char*> argv_ptrs = pointers_to(words);

    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) < 0) {
        return std::nullopt;
    }
    if (pipe2(err, O_CLOEXEC) < 0) {
        close_fd(out[0]);
        close_fd(out[1]);
        return std::nullopt;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so the program gets end of file if it tries to read
    // input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    // The same signals as in exec_in_child are reset to their defaults, through spawn attributes
    // instead of code in the child.
    for (int sig : k_reset_signals) {
        sigaddset(&defaults, sig);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, argv_ptrs[0], &actions, &attr, argv_ptrs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent closes its write ends; otherwise the read ends would never see end of file after
    // the child exits.
    close_fd(out[1]);
    close_fd(err[1]);
    if (spawned != 0) {
        close_fd(out[0]);
        close_fd(err[0]);
        return std::nullopt;
    }

    // Both pipes are drained together so a child that fills its error pipe
    // never blocks; what arrives on standard error is dropped.
    std::string output;
    std::array<char, 4096> buffer{};
    std::array<pollfd, 2> fds{pollfd{out[0], POLLIN, 0}, pollfd{err[0], POLLIN, 0}};
    int open_count = 2;
    while (open_count > 0) {
        // A timeout of -1 makes poll wait with no limit until a pipe is readable or closed.
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            // An interrupted read moves on to the next descriptor; poll reports this one again on
            // the next pass.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // End of file or a read error closes that stream; the loop ends once both are closed.
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
                continue;
            }
            if (i == 0) {
                output.append(buffer.data(), static_cast<std::size_t>(n));
            }
        }
    }
    // Closes pipes still open when poll failed with something other than EINTR.
    for (auto& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
        }
    }
    int status = 0;
    // The child is reaped, but its exit status is not examined: the output is returned even when
    // the program failed.
    wait_blocking(pid, status);
    return util::decode_utf8_lossy(output);
}

}  // namespace dunefold::pacman
