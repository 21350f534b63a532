/*
 * Runs a child process for tests and collects its output. run_process forks and wires the child's
 * stdin, stdout and stderr to pipes. It execs with the parent's environment plus overrides, then
 * polls to drain both outputs while feeding optional input. It stops when the outputs close or the
 * timeout kills the child. Fd and Pipe own the descriptors, so early returns close them.
 */
#include "support/process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dunefold::test {

namespace {

// Move-only owner of one descriptor. -1 means none, and reset closes at most once.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

Pipe make_pipe() {
    int fds[2];
    // O_CLOEXEC keeps these pipe ends out of the exec'd child; the dup2 copies on 0, 1 and 2 do
    // not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// The result points into the strings' buffers, so they must stay alive and unresized while it is
// used. The trailing null ends the array as exec expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::vector<std::string> child_environment(const EnvOverrides& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    // Existing entries with the name are removed before the new one is added, so a valueless
    // override unsets the variable. For example, {PATH, "/x"} leaves exactly one PATH=/x.
    for (const auto& var : overrides) {
        const std::string prefix = var.name + "=";
        std::erase_if(env, [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
        if (var.value) {
            env.push_back(prefix + *var.value);
        }
    }
    return env;
}

EnvOverrides isolated_home_env(const std::filesystem::path& home) {
    return {
        {"HOME", home.string()},       {"XDG_CONFIG_HOME", std::nullopt}, {"XDG_CACHE_HOME", std::nullopt},
        {"SUDO_USER", std::nullopt},   {"NO_COLOR", std::nullopt},
    };
}

std::string dunefold_binary() { return DUNEFOLD_BINARY; }

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
    // A child that stops reading its input must not kill the test.
    static const bool sigpipe_ignored = (std::signal(SIGPIPE, SIG_IGN), true);
    (void)sigpipe_ignored;
    ProcessResult result;
    if (argv.empty()) {
        ADD_FAILURE() << "run_process: empty argv";
        return result;
    }
    // Pipes, argument and environment arrays are all prepared before fork, so the child only has
    // to dup, chdir and exec.
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    Pipe in = make_pipe();
    std::vector<std::string> args = argv;
    std::vector<std::string> env = child_environment(options.env);
    std::vector<char*> arg_ptrs = pointers(args);
    std::vector<char*> env_ptrs = pointers(env);

    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls from here on.
        int stdin_fd = in.read.get();
        if (!options.stdin_text) {
            stdin_fd = ::open("/dev/null", O_RDONLY);
        }
        // Exit status 126 marks a setup failure in the child and 127 a failed exec.
        if (::dup2(stdin_fd, 0) < 0 || ::dup2(out.write.get(), 1) < 0 || ::dup2(err.write.get(), 2) < 0) {
            ::_exit(126);
        }
        if (options.cwd && ::chdir(options.cwd->c_str()) != 0) {
            ::_exit(126);
        }
        ::execvpe(arg_ptrs[0], arg_ptrs.data(), env_ptrs.data());
        const char msg[] = "run_process: exec failed\n";
        [[maybe_unused]] auto n = ::write(2, msg, sizeof msg - 1);
        ::_exit(127);
    }
    // The parent closes the child's ends so that its output reads reach end-of-file once the child
    // exits.
    out.write.reset();
    err.write.reset();
    in.read.reset();
    if (!options.stdin_text) {
        in.write.reset();
    }

    std::string_view to_send = options.stdin_text ? std::string_view(*options.stdin_text) : std::string_view();
    // Non-blocking writes let input go out in pieces between reads, so a child filling its output
    // before reading all input cannot stall the loop.
    if (in.write.get() >= 0) {
        ::fcntl(in.write.get(), F_SETFL, O_NONBLOCK);
        if (to_send.empty()) {
            in.write.reset();
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    char buffer[8192];
    // A closed descriptor is -1 in the poll set, which poll ignores. The loop ends once both
    // outputs are closed.
    while (out.read.get() >= 0 || err.read.get() >= 0) {
        pollfd fds[3] = {{out.read.get(), POLLIN, 0}, {err.read.get(), POLLIN, 0}, {in.write.get(), POLLOUT, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // On expiry the child is killed and the loop stops; the waitpid below still reaps it.
        if (left.count() <= 0) {
            result.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        const int ready = ::poll(fds, 3, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        Fd* readers[2] = {&out.read, &err.read};
        std::string* sinks[2] = {&result.out, &result.err};
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts as readable so the final read returns 0 and closes the reader. A read
            // error other than EINTR closes it too.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    readers[i]->reset();
                }
            }
        }
        // SIGPIPE is ignored, so a child that closed its input gives a write error that drops the
        // rest. The write end closes once nothing is left, giving the child end of input.
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = ::write(fds[2].fd, to_send.data(), to_send.size());
            if (n > 0) {
                to_send.remove_prefix(static_cast<std::size_t>(n));
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                to_send = {};
            }
            if (to_send.empty()) {
                in.write.reset();
            }
        }
    }
    in.write.reset();
    int status = 0;
    // Retries on EINTR. A status that is neither an exit nor a signal leaves exit_code and signal
    // as initialised.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    if (result.timed_out) {
        ADD_FAILURE() << "run_process: " << argv[0] << " did not finish within " << options.timeout.count() << " ms";
    }
    return result;
}

}  // namespace dunefold::test
