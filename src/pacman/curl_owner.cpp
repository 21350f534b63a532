#include "pacman/curl_owner.hpp"

namespace dunefold::pacman {

bool ensure_curl_global_init() {
    // A function-local static is initialised once even when threads race.
    static const bool k_initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return k_initialised;
}

}  // namespace dunefold::pacman
