/*
 * Entry point: calls the default-file creation, reads the command line and the configuration, lets
 * a logo given on the command line replace the configured one, and dispatches to one of three run
 * modes. Statistics mode only gathers the statistics and shows them; Sync mode refreshes the
 * package databases first; Upgrade mode leaves rendering to the upgrade operation through a
 * callback. Each mode renders plain text in debug mode and the full screen otherwise.
 */
#include "cli.hpp"
#include "config/config_file.hpp"
#include "config/stat_entry.hpp"
#include "pacman/gather.hpp"
#include "pacman/operations.hpp"
#include "ui/mod.hpp"
#include "util/spinner.hpp"

#include <cstdio>
#include <string>

namespace {

using namespace dunefold;

void print_stdout(const char* text) {
    // Flushed at once so the text appears before anything written later to standard error.
    std::fputs(text, stdout);
    std::fflush(stdout);
}

int report_operation_error(const std::string& message) {
    // Pending standard output is flushed first so it precedes the error line on a shared terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "error: %s\n", message.c_str());
    return 1;
}

int run_statistics(const Cli& cli, const config::Config& config) {
    // Debug mode gets no spinner: a null spinner is passed, and the plain output is framed by
    // blank lines.
    if (cli.debug) {
        print_stdout("\n");
        const auto entries = config::parse_stat_entries(config.display.stats);
        // Temporary database copies are used unless the local option was given.
        const auto stats = pacman::gather_stats(entries, true, !cli.local, config, nullptr);
        ui::render_plain(stats, config);
        print_stdout("\n");
        return 0;
    }
    auto spinner = util::new_spinner("Gathering stats");
    const auto entries = config::parse_stat_entries(config.display.stats);
    const auto stats = pacman::gather_stats(entries, false, !cli.local, config, spinner.get());
    // The spinner is cleared before rendering so its line does not mix with the screen.
    spinner->finish_and_clear();
    ui::render_screen(stats, config);
    return 0;
}

int run_sync(const Cli& cli, const config::Config& config) {
    if (const util::Status synced = pacman::sync_databases(); !synced) {
        // A failed sync stops before any gathering and exits with status 1.
        return report_operation_error(synced.error());
    }
    // The system's databases were just refreshed, so no private copies.
    auto spinner = util::new_spinner("Gathering stats");
    const auto entries = config::parse_stat_entries(config.display.stats);
    const auto stats = pacman::gather_stats(entries, cli.debug, false, config, spinner.get());
    spinner->finish_and_clear();
    if (cli.debug) {
        ui::render_plain(stats, config);
        print_stdout("\n");
    } else {
        ui::render_screen(stats, config);
    }
    return 0;
}

int run_upgrade(const Cli& cli, const RunMode& mode, const config::Config& config) {
    // The callback captures cli and config by reference, which holds because upgrade_system is
    // called within this function.
    const pacman::ShowStats show = [&](const pacman::Stats& stats) {
        if (cli.debug) {
            ui::render_plain(stats, config);
            print_stdout("\n");
        } else {
            ui::render_screen(stats, config);
        }
    };
    if (const util::Status upgraded = pacman::upgrade_system(cli.debug, mode.sync_db, config, show); !upgraded) {
        return report_operation_error(upgraded.error());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The default file is written before the command line is read, so even a
    // rejected command line leaves it behind on a first run.
    config::create_default_config_file();
    const Cli cli = read_command_line(argc, argv);
    config::Config config = config::load_config();
    if (cli.ascii) {
        // The command-line logo changes only the loaded configuration in memory, not the file.
        config.display.ascii = *cli.ascii;
    }
    const RunMode mode = choose_run_mode(cli);
    switch (mode.kind) {
        case RunModeKind::Statistics:
            return run_statistics(cli, config);
        case RunModeKind::Sync:
            return run_sync(cli, config);
        case RunModeKind::Upgrade:
            return run_upgrade(cli, mode, config);
    }
    // Reached only when mode.kind holds a value outside the three enumerators.
    return 0;
}
