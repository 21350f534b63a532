/*
 * Turns the process arguments into a Cli record and then a RunMode, or ends the process.
 * read_command_line copies the arguments after the program name into views and hands them to
 * parse_arguments, answers help and version with status 0, and leaves the run mode to
 * choose_run_mode, which maps the three operation switches through run_mode_of. Every rejection
 * ends in command_line_error, which prints the message and the help text and exits with status 1.
 */
#include "cli.hpp"

#include "util/fd_write.hpp"
#include "util/terminal.hpp"
#include "util/utf8.hpp"

#include <array>
#include <cstdlib>
#include <unistd.h>

namespace dunefold {

// The parser is written out here rather than built on a general parsing
// library: the help text is fixed byte for byte, every violation maps to one
// message, and values that begin with "-" and repeated switches follow rules
// of their own; stating them directly is shorter than bending a library.

namespace {

constexpr std::string_view k_about = "A system-information-style wrapper for pacman's Syu/Sy/Su commands";

constexpr std::string_view k_after_help =
    "Commands:\n"
    "   no args      Show stats with sync to temp databases\n"
    "  -Sy           Sync package databases\n"
    "  -Su           Upgrade system\n"
    "  -Syu          Sync databases and upgrade system\n"
    "\n"
    "Options:\n"
    "      --ascii <ASCII>  Use custom ASCII art (path, built-in name, or NONE)\n"
    "      --local          Use local cached database (skip temp sync)\n"
    "  -d, --debug          Debug mode\n"
    "  -h, --help           Print help\n"
    "  -V, --version        Print version";

enum class Field { SyncOp, SyncDb, Upgrade, Debug, Local, Help, Version, Ascii };

struct ShortSwitch {
    char letter;
    Field field;
};

struct LongSwitch {
    std::string_view name;
    Field field;
};

// Letters of the short switches; both 'V' and 'v' map to Version, so "-Vv" counts as Version given
// twice and is rejected.
constexpr std::array<ShortSwitch, 7> k_short = {{
    {'S', Field::SyncOp},
    {'y', Field::SyncDb},
    {'u', Field::Upgrade},
    {'d', Field::Debug},
    {'h', Field::Help},
    {'V', Field::Version},
    {'v', Field::Version},
}};

// Long names are compared whole, so a prefix such as "--deb" matches nothing.
constexpr std::array<LongSwitch, 5> k_long = {{
    {"debug", Field::Debug},
    {"local", Field::Local},
    {"help", Field::Help},
    {"version", Field::Version},
    {"ascii", Field::Ascii},
}};

// Sets a boolean field; false when it was already set.
bool set_once(Cli& cli, Field field) {
    bool* target = nullptr;
    switch (field) {
        case Field::SyncOp: target = &cli.sync_op; break;
        case Field::SyncDb: target = &cli.sync_db; break;
        case Field::Upgrade: target = &cli.upgrade; break;
        case Field::Debug: target = &cli.debug; break;
        case Field::Local: target = &cli.local; break;
        case Field::Help: target = &cli.help; break;
        case Field::Version: target = &cli.version; break;
        case Field::Ascii: return false;
    }
    // A repeated switch, such as "-S -S" or "-SS", is a syntax error rather than a no-op.
    if (*target) {
        return false;
    }
    *target = true;
    return true;
}


}  // namespace

std::optional<Cli> parse_arguments(const std::vector<std::string_view>& args) {
    Cli cli;
    bool only_words = false;  // after "--"
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (!util::is_valid_utf8(arg)) {
            return std::nullopt;
        }
        // A lone "-", any word not starting with "-", and anything after "--" are rejected; "--"
        // as the last argument is accepted and changes nothing.
        if (only_words || arg.size() < 2 || arg[0] != '-') {
            return std::nullopt;  // no positional words exist
        }
        if (arg == "--") {
            only_words = true;
            continue;
        }
        if (arg[1] == '-') {
            std::string_view name = arg.substr(2);
            std::optional<std::string_view> joined;
            // Only the first "=" splits, so "--ascii=a=b" gives the value "a=b", and "--ascii="
            // gives an empty value.
            if (const auto eq = name.find('='); eq != std::string_view::npos) {
                joined = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
            const LongSwitch* found = nullptr;
            for (const auto& candidate : k_long) {
                if (candidate.name == name) {
                    found = &candidate;
                }
            }
            if (found == nullptr) {
                return std::nullopt;
            }
            if (found->field != Field::Ascii) {
                // A flag switch takes no value, so "--debug=1" is rejected.
                if (joined || !set_once(cli, found->field)) {
                    return std::nullopt;
                }
                continue;
            }
            if (cli.ascii) {
                return std::nullopt;
            }
            if (joined) {
                cli.ascii = std::string(*joined);
            } else if (i + 1 < args.size() && !args[i + 1].starts_with("-") && util::is_valid_utf8(args[i + 1])) {
                cli.ascii = std::string(args[++i]);
            } else {
                return std::nullopt;
            }
            continue;
        }
        // Short switches can be bundled: "-Syu" sets sync_op, sync_db and upgrade in turn, and one
        // unknown letter rejects the whole argument.
        for (const char letter : arg.substr(1)) {
            const ShortSwitch* found = nullptr;
            for (const auto& candidate : k_short) {
                if (candidate.letter == letter) {
                    found = &candidate;
                }
            }
            if (found == nullptr || !set_once(cli, found->field)) {
                return std::nullopt;
            }
        }
    }
    return cli;
}

std::optional<RunMode> run_mode_of(const Cli& cli) {
    // Without -S, a lone -y or -u names no mode, while no operation switch at all means
    // statistics.
    if (!cli.sync_op) {
        if (cli.sync_db || cli.upgrade) {
            return std::nullopt;
        }
        return RunMode{RunModeKind::Statistics, false};
    }
    // -Su gives Upgrade without refresh and -Syu gives Upgrade with sync_db set; -Sy gives Sync;
    // -S alone names no mode.
    if (cli.upgrade) {
        return RunMode{RunModeKind::Upgrade, cli.sync_db};
    }
    if (cli.sync_db) {
        return RunMode{RunModeKind::Sync, false};
    }
    return std::nullopt;
}

std::string help_text(bool styled) {
    std::string out(k_about);
    out += "\n\n";
    if (styled) {
        out += "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1m";
        out += k_program_name;
        out += "\x1b[0m";
    } else {
        out += "Usage: ";
        out += k_program_name;
    }
    out += "\n\n";
    out += k_after_help;
    out += "\n";
    return out;
}

bool stdout_supports_color() { return util::terminal_supports_color(STDOUT_FILENO); }

Cli read_command_line(int argc, char** argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    const std::optional<Cli> cli = parse_arguments(args);
    if (!cli) {
        // command_line_error is [[noreturn]], so the dereferences below only run with a parsed
        // record.
        command_line_error("unrecognized flag");
    }
    // Help is checked before version, so "-h -V" prints only the help; its text already ends in a
    // newline, so an empty line follows.
    if (cli->help) {
        util::write_all(STDOUT_FILENO, help_text(stdout_supports_color()) + "\n");
        std::exit(0);
    }
    if (cli->version) {
        std::string line(k_program_name);
        line += " ";
        line += k_program_version;
        line += "\n";
        util::write_all(STDOUT_FILENO, line);
        std::exit(0);
    }
    return *cli;
}

RunMode choose_run_mode(const Cli& cli) {
    const std::optional<RunMode> mode = run_mode_of(cli);
    if (!mode) {
        command_line_error("unrecognized flag combination");
    }
    return *mode;
}

void command_line_error(const char* message) {
    std::string line = "error: ";
    line += message;
    line += "\n\n";
    util::write_all(STDERR_FILENO, line);
    // Only the help text goes to standard output and its styling follows that stream, while the
    // error line and the final newline go to standard error.
    util::write_all(STDOUT_FILENO, help_text(stdout_supports_color()));
    util::write_all(STDERR_FILENO, "\n");
    std::exit(1);
}

}  // namespace dunefold
