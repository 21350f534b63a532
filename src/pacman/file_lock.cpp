/*
 * Holds an advisory flock lock through the descriptor that a FileLock owns: closing that
 * descriptor releases the lock, and a move transfers the descriptor and leaves -1 behind.
 * acquire_exclusive opens or creates the lock file without following a link, then waits for the
 * exclusive lock.
 */
#include "pacman/file_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dunefold::pacman {

namespace {

int flock_retrying(int fd, int operation) {
    int rc = 0;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

std::optional<FileLock> FileLock::acquire_exclusive(const std::filesystem::path& file, bool* created) {
    struct stat st {};
    // Checked before the open so that created tells whether this call's O_CREAT made the file.
    const bool existed = ::lstat(file.c_str(), &st) == 0;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return std::nullopt;
    }
    // Wrapped before locking, so the early return below closes the descriptor.
    FileLock lock(fd);
    if (created != nullptr) {
        *created = !existed;
    }
    if (flock_retrying(fd, LOCK_EX) != 0) {
        return std::nullopt;
    }
    return lock;
}

FileLock::FileLock(FileLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool FileLock::make_shared() { return m_fd >= 0 && flock_retrying(m_fd, LOCK_SH) == 0; }

}  // namespace dunefold::pacman
