#pragma once

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace dunefold::pacman::testing {

using TempDir = test::TempDir;

/// Sets (or unsets, with no value) an environment variable for one scope.
using ScopedEnv = test::EnvGuard;

inline std::string read_text(const std::filesystem::path& path) { return test::read_file(path); }

inline void write_text(const std::filesystem::path& path, const std::string& text) { test::write_file(path, text); }

/// A warning log in a temporary cache directory for one test.
class CapturedLog {
public:
    CapturedLog() : m_cache("XDG_CACHE_HOME", m_dir.path().string()) {}
    [[nodiscard]] std::string text() const { return read_text(m_dir.path() / "dunefold" / "dunefold.log"); }
    [[nodiscard]] const std::filesystem::path& cache_dir() const { return m_dir.path(); }

private:
    TempDir m_dir;
    ScopedEnv m_cache;
};

}  // namespace dunefold::pacman::testing
