#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dunefold::pacman {

/// Environment changes (for `PtyProcess::spawn`) that make pacman write its
/// messages untranslated, leaving every other locale category as the user set
/// it: LC_MESSAGES=C and LANGUAGE removed; a set LC_ALL (which would override
/// LC_MESSAGES) is removed and its value given to each other category instead.
/// The program reads pacman's output for fixed English phrases and questions.
std::vector<std::string> untranslated_messages_environment(std::optional<std::string_view> lc_all);

/// The same for the current environment.
std::vector<std::string> untranslated_messages_environment();

}  // namespace dunefold::pacman
