/*
 * Builds the mirror health text. A missing URL is reported first, then a failed check; otherwise
 * the age is shown with one decimal, so 1.46 gives "OK (last sync 1.5 hours)".
 */
#include "pacman/stats.hpp"

#include <cstdio>

namespace dunefold::pacman {

std::string mirror_health_text(const std::optional<std::string>& mirror_url,
                               const std::optional<double>& sync_age_hours) {
    if (!mirror_url) {
        return "Err - no mirror found";
    }
    if (!sync_age_hours) {
        return "Err - could not check sync status";
    }
    char hours[64];
    std::snprintf(hours, sizeof hours, "%.1f", *sync_age_hours);
    return std::string("OK (last sync ") + hours + " hours)";
}

}  // namespace dunefold::pacman
