#include "pacman/operations.hpp"

namespace dunefold::pacman {

// Placeholders until the operations land.
util::Status sync_databases() { return util::failure("not implemented"); }
util::Status upgrade_system(bool, bool, const config::Config&, const ShowStats&) {
    return util::failure("not implemented");
}

}  // namespace dunefold::pacman
