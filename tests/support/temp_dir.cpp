/*
 * Creates a unique directory for a test and later deletes it with everything inside, plus helpers
 * that write and read whole files.
 */
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace dunefold::test {

namespace fs = std::filesystem;

// TMPDIR is used only when it is an absolute path. mkdtemp replaces the six X's in place, for
// example prefix "dunefold-art" gives "/tmp/dunefold-art-" plus six characters, which is why a
// writable null-terminated buffer is needed.
TempDir::TempDir(std::string_view prefix) {
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = (tmp != nullptr && tmp[0] == '/') ? fs::path(tmp) : fs::path("/tmp");
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    m_path = fs::path(buffer.data());
}

TempDir::~TempDir() { remove(); }

// Clearing the moved-from path makes its destructor remove nothing.
TempDir::TempDir(TempDir&& other) noexcept : m_path(std::move(other.m_path)) { other.m_path.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        remove();
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

// Every error goes into `ec` and is ignored, so removal is best effort. Directories are made
// writable first because entries of a directory without write permission cannot be deleted.
void TempDir::remove() {
    if (m_path.empty()) {
        return;
    }
    std::error_code ec;
    // Tests may leave read-only directories behind; make them writable first.
    for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
    m_path.clear();
}

// Errors from create_directories are ignored; a failure shows up as a bad stream state after
// close.
void write_file(const fs::path& path, std::string_view content) {
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) {
        ADD_FAILURE() << "cannot write " << path;
    }
}

// A missing file leaves the stream failed, and the iterators then yield an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace dunefold::test
