#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dunefold {

/// The program's name and version, as shown by -V and the title keywords.
inline constexpr std::string_view k_program_name = "dunefold";
inline constexpr std::string_view k_program_version = "1.1.0";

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

    friend bool operator==(const Cli&, const Cli&) = default;
};

enum class RunModeKind { Statistics, Sync, Upgrade };

struct RunMode {
    RunModeKind kind = RunModeKind::Statistics;
    bool sync_db = false;  // upgrade mode only: refresh first (-Syu)

    friend bool operator==(const RunMode&, const RunMode&) = default;
};

/// Parses the arguments after the program name. Absent for any violation of
/// the syntax: an unknown switch, an abbreviation, a missing value, a switch
/// given twice, a stray word, text that is not UTF-8.
std::optional<Cli> parse_arguments(const std::vector<std::string_view>& args);

/// The run mode of the three operation switches; absent for a combination
/// that names no mode.
std::optional<RunMode> run_mode_of(const Cli& cli);

/// The help text: about line, usage line and the command and option lists,
/// ending in "\n". With `styled`, "Usage:" is bold and underlined and the
/// program name bold.
std::string help_text(bool styled);

/// Whether standard output is a terminal that should get styled help.
bool stdout_supports_color();

/// Reads the process arguments. Does not return for a rejected command line
/// (status 1) or a help or version request (status 0).
Cli read_command_line(int argc, char** argv);

/// The run mode of the three operation switches; an invalid combination is a
/// command-line error and does not return.
RunMode choose_run_mode(const Cli& cli);

/// Prints "error: " message, the help text, and exits with status 1.
[[noreturn]] void command_line_error(const char* message);

}  // namespace dunefold
