#pragma once

#include <filesystem>
#include <optional>

namespace dunefold::pacman {

/// An advisory lock (flock) on a lock file, held while the owner lives and
/// released with its descriptor. Move-only.
class FileLock {
public:
    /// Opens (creating it, mode 0666 before the umask) and locks the file
    /// exclusively, waiting for other holders. Absent when the file cannot be
    /// opened or locked. `created` tells whether this call made the file.
    static std::optional<FileLock> acquire_exclusive(const std::filesystem::path& file, bool* created = nullptr);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    /// Turns the exclusive lock into a shared one, so other readers may join
    /// while writers keep waiting. False when that fails (the lock may then
    /// be lost).
    bool make_shared();

private:
    explicit FileLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

}  // namespace dunefold::pacman
