/*
 * Writes debug text straight to the standard error descriptor, resuming after partial writes and
 * giving up silently on an error.
 */
#include "pacman/debug_output.hpp"

#include <unistd.h>

namespace dunefold::pacman {

void print_debug(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace dunefold::pacman
