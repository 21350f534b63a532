/*
 * Builds the environment edits that keep pacman's messages in English: "NAME=value" entries set a
 * variable, bare names remove it.
 */
#include "pacman/upgrade_environment.hpp"

#include <array>
#include <cstdlib>

namespace dunefold::pacman {

namespace {

// Every category except LC_MESSAGES, so LC_ALL's value still reaches them once LC_ALL is removed.
constexpr std::array<std::string_view, 11> k_other_categories = {
    "LC_CTYPE", "LC_NUMERIC",   "LC_TIME",         "LC_COLLATE", "LC_MONETARY",    "LC_PAPER",
    "LC_NAME",  "LC_ADDRESS",   "LC_TELEPHONE",    "LC_MEASUREMENT", "LC_IDENTIFICATION",
};

}  // namespace

std::vector<std::string> untranslated_messages_environment(std::optional<std::string_view> lc_all) {
    std::vector<std::string> env = {"LC_MESSAGES=C", "LANGUAGE"};
    // An empty LC_ALL is left alone and adds no entries.
    if (lc_all && !lc_all->empty()) {
        env.emplace_back("LC_ALL");
        for (std::string_view category : k_other_categories) {
            env.push_back(std::string(category) + "=" + std::string(*lc_all));
        }
    }
    return env;
}

std::vector<std::string> untranslated_messages_environment() {
    const char* lc_all = std::getenv("LC_ALL");
    return untranslated_messages_environment(lc_all ? std::optional<std::string_view>(lc_all) : std::nullopt);
}

}  // namespace dunefold::pacman
