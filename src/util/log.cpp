#include "util/log.hpp"

#include "util/fd_write.hpp"
#include "util/user_dirs.hpp"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace dunefold::util {

namespace fs = std::filesystem;

namespace {

std::string local_time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(buffer, n);
}

// "[time] " marker message "\n", the time local in "%Y-%m-%d %H:%M:%S".
std::string log_line(std::string_view marker, std::string_view message) {
    std::string line(1, '[');
    line.append(local_time_stamp());
    line.append("] ");
    line.append(marker);
    line.append(message);
    line.push_back('\n');
    return line;
}


// Where a line goes, and how carefully: a file in another user's home (the
// sudo rule) is never reached through a symbolic link, so that a link placed
// there cannot make this process append to a file of its choosing.
struct LogTarget {
    fs::path file;
    bool in_foreign_home = false;
    std::optional<Owner> owner;
};

// Appends one line in a single write, creating the directory and the file as
// needed; gives what it created to the target's owner when one is given.
void append_line(const LogTarget& target, std::string_view line) {
    create_directories_owned(target.file.parent_path(), target.owner);
    const int no_follow = target.in_foreign_home ? O_NOFOLLOW : 0;
    int fd = ::open(target.file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | no_follow, 0666);
    const bool created = fd >= 0;
    if (!created && errno == EEXIST) {
        fd = ::open(target.file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | no_follow);
    }
    if (fd < 0) {
        return;
    }
    if (created && target.owner) {
        [[maybe_unused]] const int rc = ::fchown(fd, target.owner->uid, target.owner->gid);
    }
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace

void log_warning(std::string_view message) {
    LogTarget target;
    if (auto home = user_home_override()) {
        target = {*home / ".cache/dunefold/dunefold.log", true, sudo_owner()};
    } else if (auto cache = cache_dir()) {
        target.file = *cache / "dunefold" / "dunefold.log";
    } else {
        return;
    }
    append_line(target, log_line("WARN: ", message));
}

void log_message(std::string_view message, bool echo) {
    const std::string line = log_line("", message);
    if (echo) {
        write_all(STDERR_FILENO, line);
    }
    if (auto cache = cache_dir()) {
        append_line(LogTarget{*cache / "dunefold" / "dunefold.log", false, std::nullopt}, line);
    }
}

std::string expand_tilde(std::string_view path) {
    if (path.empty() || path.front() != '~') {
        return std::string(path);
    }
    std::string home;
    if (auto user = sudo_user()) {
        home = "/home/" + *user;
    } else if (auto dir = home_dir()) {
        home = dir->string();
    }
    std::string out = home;
    out.append(path.substr(1));
    return out;
}

}  // namespace dunefold::util
