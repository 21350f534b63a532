#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace dunefold::pacman::testing {

/// The test world (tests/world/build-world), built once beside the built
/// program and shared by the tests; tests never change it.
class World {
public:
    /// The shared world; fails the calling test (and returns null) when it
    /// cannot be built.
    static const World* get();

    [[nodiscard]] const std::filesystem::path& root() const { return m_root; }
    /// A value of expected.env ("" when missing).
    [[nodiscard]] std::string expected(const std::string& key) const;
    [[nodiscard]] std::int64_t expected_int(const std::string& key) const;

    /// The mirror's directory of one repository's files.
    [[nodiscard]] std::filesystem::path mirror_repo(const std::string& repo) const {
        return m_root / "mirror" / repo / "os" / "x86_64";
    }
    [[nodiscard]] std::filesystem::path system_db() const { return m_root / "var" / "lib" / "pacman"; }

    explicit World(std::filesystem::path root);

private:
    std::filesystem::path m_root;
    std::map<std::string, std::string> m_expected;
};

/// A database directory at `dir`: "local" links to the world's installed
/// database, "sync" holds copies of core/extra/multilib .db files from the
/// given directories (a repository whose source is empty is left out).
void make_db_dir(const std::filesystem::path& dir, const World& world, const std::filesystem::path& core,
                 const std::filesystem::path& extra, const std::filesystem::path& multilib);

}  // namespace dunefold::pacman::testing
