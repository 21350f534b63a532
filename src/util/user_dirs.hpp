#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace dunefold::util {

/// The user's home: HOME when set and not empty, else the user database entry
/// of the real user id. Absent when neither gives one.
std::optional<std::filesystem::path> home_dir();

/// XDG_CONFIG_HOME when it holds an absolute path, else home/.config.
std::optional<std::filesystem::path> config_dir();

/// XDG_CACHE_HOME when it holds an absolute path, else home/.cache.
std::optional<std::filesystem::path> cache_dir();

/// The value of SUDO_USER when it is set and valid UTF-8 (possibly empty).
std::optional<std::string> sudo_user();

/// The sudo rule: "/home/" + SUDO_USER when SUDO_USER is set, valid UTF-8,
/// and that path exists (links followed; an error counts as missing).
std::optional<std::filesystem::path> user_home_override();

/// Who should own what the program creates inside a home chosen through the
/// sudo rule: the uid and gid of SUDO_USER's user database entry. Absent when
/// the process is not root or the entry cannot be found.
struct Owner {
    uid_t uid;
    gid_t gid;
};
std::optional<Owner> sudo_owner();

/// Creates `dir` and its missing ancestors (0777 before the umask). When an
/// owner is given, every directory this call created is given to it. Returns
/// whether the directory exists afterwards.
bool create_directories_owned(const std::filesystem::path& dir, const std::optional<Owner>& owner);

/// Gives a file the program has just created to the owner, if one is given.
/// Failures are ignored.
void give_to(const std::filesystem::path& path, const std::optional<Owner>& owner);

}  // namespace dunefold::util
