#pragma once

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace dunefold::test {

/// A throwaway home for the configuration file: HOME points at a temporary
/// directory, the warning log goes into it, and neither XDG_CONFIG_HOME nor
/// SUDO_USER moves the file elsewhere.
class ConfigHome : public ::testing::Test {
protected:
    ConfigHome() {
        m_env.set("HOME", m_home.path().string());
        m_env.set("XDG_CONFIG_HOME", std::nullopt);
        m_env.set("XDG_CACHE_HOME", (m_home / ".cache").string());
        m_env.set("SUDO_USER", std::nullopt);
    }

    [[nodiscard]] std::filesystem::path config_path() const {
        return m_home / ".config" / "dunefold" / "dunefold.toml";
    }
    [[nodiscard]] std::filesystem::path backup() const {
        return m_home / ".config" / "dunefold" / "dunefold.toml.bak";
    }

    TempDir m_home{"dunefold-home"};
    ScopedEnv m_env;
};

}  // namespace dunefold::test
