#include "util/log.hpp"

#include "util/user_dirs.hpp"

#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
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

void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n <= 0) {
            return;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Appends one line in a single write, creating the directory and the file as
// needed; gives what it created to `owner` when one is given.
void append_line(const fs::path& file, std::string_view line, const std::optional<Owner>& owner) {
    create_directories_owned(file.parent_path(), owner);
    struct stat st {};
    const bool existed = ::stat(file.c_str(), &st) == 0;
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return;
    }
    if (!existed) {
        give_to(file, owner);
    }
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace

void log_warning(std::string_view message) {
    std::optional<fs::path> file;
    std::optional<Owner> owner;
    if (auto home = user_home_override()) {
        file = *home / ".cache/dunefold/dunefold.log";
        owner = sudo_owner();
    } else if (auto cache = cache_dir()) {
        file = *cache / "dunefold" / "dunefold.log";
    }
    if (!file) {
        return;
    }
    append_line(*file, log_line("WARN: ", message), owner);
}

void log_message(std::string_view message, bool echo) {
    const std::string line = log_line("", message);
    if (echo) {
        write_all(STDERR_FILENO, line);
    }
    if (auto cache = cache_dir()) {
        append_line(*cache / "dunefold" / "dunefold.log", line, std::nullopt);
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
