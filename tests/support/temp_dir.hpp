#pragma once

#include <filesystem>
#include <string_view>

namespace dunefold::test {

/// A fresh directory under TMPDIR (or /tmp), removed with everything in it
/// when the owner goes away. Move-only.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "dunefold-test");
    ~TempDir();
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    /// path() / relative.
    [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return m_path / relative;
    }

private:
    void remove();
    std::filesystem::path m_path;
};

/// Writes `content` to `path`, creating its parent directories. Fails the
/// current test on error.
void write_file(const std::filesystem::path& path, std::string_view content);

/// The whole content of a file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace dunefold::test
