#pragma once

#include <optional>
#include <string>

namespace dunefold {

/// The command line, filled once and read-only afterwards.
struct Cli {
    bool sync_op = false;  // -S
    bool sync_db = false;  // -y
    bool upgrade = false;  // -u
    bool debug = false;    // -d, --debug
    bool local = false;    // --local
    bool help = false;     // -h, --help
    bool version = false;  // -V, --version, -v
    std::optional<std::string> ascii;  // --ascii VALUE, --ascii=VALUE
};


enum class RunModeKind { Statistics, Sync, Upgrade };

struct RunMode {
    RunModeKind kind = RunModeKind::Statistics;
    bool sync_db = false;  // upgrade mode only: refresh first (-Syu)
};

/// Reads the process arguments. Does not return for a rejected command line
/// (status 1) or a help or version request (status 0).
Cli read_command_line(int argc, char** argv);

/// The run mode of the three operation switches; an invalid combination is a
/// command-line error and does not return.
RunMode choose_run_mode(const Cli& cli);

/// Prints "error: " message, the help text, and exits with status 1.
[[noreturn]] void command_line_error(const char* message);

}  // namespace dunefold
