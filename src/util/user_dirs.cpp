/*
 * Finds the user's home, configuration and cache directories from the environment and the password
 * database, and applies the sudo rule: a valid UTF-8 SUDO_USER selects a home under /home when
 * that path exists, and a root process can look up that user's uid and gid.
 * create_directories_owned makes the missing ancestors of a directory from the outermost inward
 * and hands each one it made to give_to, so directories that already existed keep their owner.
 */
#include "util/user_dirs.hpp"

#include "util/utf8.hpp"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dunefold::util {

namespace fs = std::filesystem;

namespace {

// Keeps unset (nullopt) apart from set but empty (an empty string); callers decide what empty
// means.
std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<fs::path> absolute_env_dir(const char* name) {
    auto value = env(name);
    // Empty or relative values are ignored, so the caller falls back to the directory under the
    // home.
    if (value && !value->empty() && value->front() == '/') {
        return fs::path(*value);
    }
    return std::nullopt;
}

bool exists_following_links(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::optional<fs::path> home_dir() {
    if (auto home = env("HOME"); home && !home->empty()) {
        return fs::path(*home);
    }
    // The buffer is fixed at 16384 bytes; when the lookup fails for any reason, including an entry
    // that does not fit, the result is absent.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
        return fs::path(found->pw_dir);
    }
    return std::nullopt;
}

std::optional<fs::path> config_dir() {
    if (auto dir = absolute_env_dir("XDG_CONFIG_HOME")) {
        return dir;
    }
    if (auto home = home_dir()) {
        return *home / ".config";
    }
    return std::nullopt;
}

std::optional<fs::path> cache_dir() {
    if (auto dir = absolute_env_dir("XDG_CACHE_HOME")) {
        return dir;
    }
    if (auto home = home_dir()) {
        return *home / ".cache";
    }
    return std::nullopt;
}

std::optional<std::string> sudo_user() {
    auto value = env("SUDO_USER");
    if (value && is_valid_utf8(*value)) {
        return value;
    }
    return std::nullopt;
}

std::optional<fs::path> user_home_override() {
    auto user = sudo_user();
    if (!user) {
        return std::nullopt;
    }
    fs::path home = "/home/" + *user;
    if (exists_following_links(home)) {
        return home;
    }
    return std::nullopt;
}

std::optional<Owner> sudo_owner() {
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    auto user = sudo_user();
    // An empty SUDO_USER passes sudo_user but names no entry, so it is refused before the lookup.
    if (!user || user->empty()) {
        return std::nullopt;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(user->c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return Owner{found->pw_uid, found->pw_gid};
}

bool create_directories_owned(const fs::path& dir, const std::optional<Owner>& owner) {
    if (dir.empty()) {
        return false;
    }
    // Collect the missing ancestors, outermost last.
    std::vector<fs::path> missing;
    // Walks upward until a path exists, e.g. for a/b/c where only a exists, missing becomes
    // [a/b/c, a/b]; the root check stops the walk where parent_path returns the same path.
    for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) {
            break;
        }
        missing.push_back(p);
        if (p == p.parent_path()) {
            break;
        }
    }
    // Works outermost first so each parent exists before its child; EEXIST, as when another
    // process made it meanwhile, is accepted, but such a directory is not given to the owner.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0777) == 0) {
            give_to(*it, owner);
        } else if (errno != EEXIST) {
            return false;
        }
    }
    struct stat st {};
    // Also fails when dir exists but is not a directory.
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void give_to(const fs::path& path, const std::optional<Owner>& owner) {
    if (owner) {
        // lchown changes a symbolic link itself rather than the file it points to.
        [[maybe_unused]] const int rc = ::lchown(path.c_str(), owner->uid, owner->gid);
    }
}

}  // namespace dunefold::util
