/*
 * Collects local package figures. The installed count and the version come from pacman's output
 * through run_captured, the cache size from a scan of one directory, and disk usage from statvfs
 * of a path after "~" is expanded. Each function returns an empty optional when its source cannot
 * be reached.
 */
#include "pacman/local_stats.hpp"

#include "pacman/pty_process.hpp"
#include "pacman/text_file.hpp"
#include "util/user_dirs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace dunefold::pacman {

namespace {

// Lets unique_ptr close the directory stream on every return path.
struct DirClose {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirClose>;

constexpr double k_bytes_to_mib = 1.0 / 1048576.0;

}  // namespace

std::uint32_t count_output_lines(std::string_view text) {
    std::uint32_t lines = 0;
    for (const char c : text) {
        if (c == '\n') {
            ++lines;
        }
    }
    // Example: "a\nb" counts 2, "a\n" counts 1 and "" counts 0.
    if (!text.empty() && text.back() != '\n') {
        ++lines;
    }
    return lines;
}

std::optional<std::uint32_t> query_installed_count() {
    const auto output = run_captured({"pacman", "-Q"});
    if (!output) {
        return std::nullopt;
    }
    return count_output_lines(*output);
}

std::optional<double> package_cache_size_mib(const std::filesystem::path& cache) {
    DirHandle dir(::opendir(cache.c_str()));
    if (!dir) {
        return std::nullopt;
    }
    const int dir_fd = ::dirfd(dir.get());
    std::uint64_t total = 0;
    // The "." and ".." entries stat as directories and add nothing.
    while (const dirent* entry = ::readdir(dir.get())) {
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW stats a link itself, so a link is never regular and its target's
        // size is not added. Entries whose stat fails are skipped.
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            total += static_cast<std::uint64_t>(st.st_size);
        }
    }
    // Example: 3145728 bytes give 3.0 MiB.
    return static_cast<double>(total) * k_bytes_to_mib;
}

std::string expand_home_prefix(std::string_view path) {
    // Paths such as "~user/x" or "a~/x" are returned unchanged.
    if (path != "~" && path.substr(0, 2) != "~/") {
        return std::string(path);
    }
    const auto home = util::home_dir();
    if (!home) {
        return std::string(path);
    }
    // Only the "~" is dropped and the slash is kept, so "~/x" becomes home + "/x".
    return home->string() + std::string(path.substr(1));
}

std::optional<DiskUsage> disk_usage(std::string_view configured_path) {
    const std::string path = expand_home_prefix(configured_path);
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0) {
        return std::nullopt;
    }
    const auto block = static_cast<std::uint64_t>(fs.f_frsize);
    // f_bfree includes the reserved blocks. Example: 1000 blocks, 250 free and 4096-byte fragments
    // give 3072000 bytes used of 4096000.
    return DiskUsage{(static_cast<std::uint64_t>(fs.f_blocks) - static_cast<std::uint64_t>(fs.f_bfree)) * block,
                     static_cast<std::uint64_t>(fs.f_blocks) * block};
}

std::optional<std::string> pacman_version_from_banner(std::string_view output) {
    for (const std::string_view line : split_lines(output)) {
        const std::size_t start = line.find("Pacman v");
        if (start != std::string_view::npos && line.find("libalpm v") != std::string_view::npos) {
            // The result starts at "Pacman v", so any text before it on the line is dropped.
            return std::string(trim(line.substr(start)));
        }
    }
    return std::nullopt;
}

std::optional<std::string> query_pacman_version() {
    const auto output = run_captured({"pacman", "--version"});
    if (!output) {
        return std::nullopt;
    }
    return pacman_version_from_banner(*output);
}

}  // namespace dunefold::pacman
