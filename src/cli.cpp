#include "cli.hpp"

#include <cstdlib>

namespace dunefold {

// Placeholders until the command line lands.
Cli read_command_line(int, char**) { return Cli{}; }
RunMode choose_run_mode(const Cli&) { return RunMode{}; }
void command_line_error(const char*) { std::exit(1); }

}  // namespace dunefold
