/*
 * Reads and writes whole files through raw POSIX descriptors. Fd owns each descriptor and closes
 * it when it goes out of scope, while write_and_close closes it explicitly so that a failing close
 * counts as a failed write. write_new_file only ever creates with O_EXCL, and replace_file writes
 * a temporary file beside the resolved target and renames it over the target, carrying over the
 * target's owner and mode.
 */
#include "config/text_file.hpp"

#include "util/fd_write.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dunefold::config {

namespace {

// Owns one open descriptor.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }
    /// Closes now and says whether the close reported success (a delayed
    /// write error shows up here).
    bool close() {
        // The member is set to -1 first so that the destructor does not close the same number a
        // second time.
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool write_and_close(Fd& fd, std::string_view content) {
    const bool written = util::write_all(fd.get(), content);
    // The close runs even when the write failed, so the descriptor never stays open; the result is
    // true only when both succeeded.
    return fd.close() && written;
}

}  // namespace

bool path_exists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool is_plain_file(const std::filesystem::path& path) {
    struct stat st {};
    // lstat does not follow a link, so a symbolic link to a regular file gives false.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        return std::nullopt;
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried instead of being reported as a failure.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<mode_t> file_mode(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    // Keeps the permission, set-uid, set-gid and sticky bits and drops the file type; for example,
    // 0100644 becomes 0644.
    return st.st_mode & 07777;
}

NewFileResult write_new_file(const std::filesystem::path& path, std::string_view content, mode_t mode) {
    // With O_CREAT and O_EXCL the open fails if anything is at path, a dangling link included, so
    // an existing file is never written through.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd.valid()) {
        return {};
    }
    return {true, write_and_close(fd, content)};
}

bool replace_file(const std::filesystem::path& path, std::string_view content) {
    std::error_code error;
    // canonical resolves links, so the temporary file and the rename land in the target's own
    // directory and a link at path stays as it is.
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    struct stat st {};
    if (error || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    std::string temp_name = target.string() + ".XXXXXX";
    // mkostemp replaces the six X characters in temp_name and creates a file there exclusively, so
    // temp_name then holds the real name.
    Fd fd(::mkostemp(temp_name.data(), O_CLOEXEC));
    if (!fd.valid()) {
        return false;
    }
    // The owner first: changing it may clear set-id bits that fchmod restores.
    [[maybe_unused]] const int owned = ::fchown(fd.get(), st.st_uid, st.st_gid);
    const bool written =
        ::fchmod(fd.get(), st.st_mode & 07777) == 0 && util::write_all(fd.get(), content) && ::fsync(fd.get()) == 0;
    // Any failure of close, write or rename unlinks the temporary file, so no stray copy is left
    // beside the target.
    if (!fd.close() || !written || ::rename(temp_name.c_str(), target.c_str()) != 0) {
        ::unlink(temp_name.c_str());
        return false;
    }
    return true;
}

}  // namespace dunefold::config
