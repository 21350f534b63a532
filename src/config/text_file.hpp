#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

/// Whole-file reads and writes for the configuration file and its backup.
namespace dunefold::config {

/// Whether anything is at `path`, symbolic links followed; an error counts as
/// nothing there.
bool path_exists(const std::filesystem::path& path);

/// Whether `path` itself (not what a link there points to) is a regular file.
bool is_plain_file(const std::filesystem::path& path);

/// The whole content of a file; absent when it cannot be opened or read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

/// The permission bits of a file (links followed); absent on error.
std::optional<mode_t> file_mode(const std::filesystem::path& path);

/// What a write did: whether it made a new file (which stays in place even
/// when the write then failed) and whether all of the content reached it.
struct NewFileResult {
    bool created = false;
    bool written = false;
};

/// Creates a file that must not exist yet (a symbolic link counts as
/// existing) with `mode` before the umask and writes `content` to it.
NewFileResult write_new_file(const std::filesystem::path& path, std::string_view content, mode_t mode);

/// Replaces an existing file (the file a symbolic link points to, for a link)
/// with one holding `content`, with the same permission bits and, as far as
/// the process may, the same owner. The new content is written to a
/// temporary file beside it first and renamed over it, so a failed write
/// leaves the old file as it was. Returns whether the file was replaced.
bool replace_file(const std::filesystem::path& path, std::string_view content);

}  // namespace dunefold::config
