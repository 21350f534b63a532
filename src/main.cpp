#include "cli.hpp"
#include "config/config_file.hpp"
#include "config/stat_entry.hpp"
#include "pacman/gather.hpp"
#include "pacman/operations.hpp"
#include "ui/mod.hpp"

#include <cstdio>

// Placeholder entry; the run modes are wired up with the command line.
int main(int argc, char** argv) {
    using namespace dunefold;
    config::create_default_config_file();
    const Cli cli = read_command_line(argc, argv);
    config::Config config = config::load_config();
    if (cli.ascii) {
        config.display.ascii = *cli.ascii;
    }
    (void)choose_run_mode(cli);
    const auto entries = config::parse_stat_entries(config.display.stats);
    const auto stats = pacman::gather_stats(entries, cli.debug, !cli.local, config, nullptr);
    ui::render_screen(stats, config);
    return 0;
}
