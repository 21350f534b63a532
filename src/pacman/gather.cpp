#include "pacman/gather.hpp"

namespace dunefold::pacman {

// Placeholder until gathering lands.
Stats gather_stats(const std::vector<config::StatEntry>&, bool, bool, const config::Config&, util::Spinner*) {
    return Stats{};
}

}  // namespace dunefold::pacman
