#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dunefold::test {

/// One environment change for a child: set `name` to `value`, or remove it
/// when `value` is absent.
struct EnvVar {
    std::string name;
    std::optional<std::string> value;
};
using EnvOverrides = std::vector<EnvVar>;

/// An environment with HOME at `home` and every variable that would move the
/// program's files elsewhere (XDG_CONFIG_HOME, XDG_CACHE_HOME, SUDO_USER,
/// NO_COLOR) removed. Add to it as needed.
EnvOverrides isolated_home_env(const std::filesystem::path& home);

struct ProcessOptions {
    EnvOverrides env;
    /// Text fed to standard input, which is then closed; absent: /dev/null.
    std::optional<std::string> stdin_text;
    std::optional<std::filesystem::path> cwd;
    /// The child is killed (SIGKILL) after this long and the test fails.
    std::chrono::milliseconds timeout{60'000};
};

struct ProcessResult {
    std::string out;
    std::string err;
    /// Exit status when the child exited; absent when a signal ended it.
    std::optional<int> exit_code;
    std::optional<int> signal;
    bool timed_out = false;
};

/// Runs argv[0] (searched in PATH when it holds no "/") with the given
/// arguments, without a shell, and captures both output streams.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

/// The built program's path.
std::string dunefold_binary();

/// Builds the child environment: the current one with `overrides` applied.
std::vector<std::string> child_environment(const EnvOverrides& overrides);

}  // namespace dunefold::test
