#pragma once

#include <string>
#include <string_view>

namespace dunefold::util {

/// Appends "[time] WARN: message" to the warning log. Under sudo (the sudo
/// rule) the log in the invoking user's home is used, and what is created
/// there is given to that user. Never fails: every failure is swallowed.
void log_warning(std::string_view message);

/// Appends "[time] message" to the warning log in the cache directory of the
/// user the process runs as, in one write. With `echo`, the same line goes to
/// standard error first. Never fails.
void log_message(std::string_view message, bool echo);

/// Replaces a leading "~" by the home ("/home/" + SUDO_USER under sudo, with
/// no existence test; else the user's home; else nothing).
std::string expand_tilde(std::string_view path);

}  // namespace dunefold::util
