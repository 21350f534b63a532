#pragma once

#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// The pacman test world of tests/world for end-to-end tests: a world built
/// once per build tree and copied for each test, its mirror server, and runs
/// of commands with the world laid over the system paths.
namespace dunefold::test::world {

/// A script of tests/world.
std::filesystem::path script(const std::string& name);

/// The facts of a world's expected.env (key=value lines).
class Expected {
public:
    explicit Expected(const std::string& text);
    /// The value of `key`; fails the test and returns "" when it is missing.
    [[nodiscard]] std::string text(const std::string& key) const;
    [[nodiscard]] std::int64_t number(const std::string& key) const;

private:
    std::map<std::string, std::string> m_values;
};

/// A private copy of the test world in its own temporary directory, which is
/// traversable by every user (for runs as an unprivileged user).
class World {
public:
    /// Copies the cached world (building it first when the cache is missing
    /// or older than the build script); null, with the test failed, on error.
    static std::unique_ptr<World> create();

    [[nodiscard]] const std::filesystem::path& root() const { return m_root; }
    /// A fresh place in the test's temporary directory, outside the world.
    [[nodiscard]] std::filesystem::path scratch(const std::string& name) const { return m_dir / name; }
    [[nodiscard]] const Expected& expected() const { return m_expected; }
    /// The installed-package database, as laid over /var/lib/pacman.
    [[nodiscard]] std::filesystem::path database() const { return m_root / "var/lib/pacman"; }

private:
    World(TempDir dir, std::filesystem::path root, Expected expected);
    TempDir m_dir;
    std::filesystem::path m_root;
    Expected m_expected;
};

/// How the mirror server behaves (see tests/world/mirror-server).
struct MirrorOptions {
    bool tls = false;
    std::string fault = "none";
    /// Answer /lastsync with now minus this many seconds, per request.
    std::optional<std::int64_t> lastsync_age_secs;
    double hang_seconds = 8.0;
};

/// The world's mirror on 127.0.0.1, killed when the owner goes away.
class MirrorServer {
public:
    MirrorServer(const World& world, const MirrorOptions& options);
    ~MirrorServer();
    MirrorServer(const MirrorServer&) = delete;
    MirrorServer& operator=(const MirrorServer&) = delete;

    [[nodiscard]] bool running() const { return m_port != 0; }
    [[nodiscard]] int port() const { return m_port; }
    /// "http://127.0.0.1:PORT" (or https).
    [[nodiscard]] std::string url() const;
    /// Changes the fault mode of the running server.
    void set_fault(const std::string& mode) const;
    /// One "METHOD PATH STATUS" line per request served so far.
    [[nodiscard]] std::vector<std::string> requests() const;
    /// The requests for repository databases ("/<repo>/os/<arch>/<repo>.db").
    [[nodiscard]] std::vector<std::string> database_requests() const;

private:
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_tls = false;
    std::filesystem::path m_control;
    std::filesystem::path m_request_log;
};

/// A port on 127.0.0.1 where nothing listens (connection refused).
int closed_port();

/// How run-in-world lays out one run.
struct RunOptions {
    std::string server_url;
    std::optional<std::filesystem::path> home;
    /// Written to HOME/.config/dunefold/dunefold.toml before the run.
    std::optional<std::string> config_text;
    bool trust_world_certificate = false;
    /// Run the command as this uid (gid the same); HOME is given to it.
    std::optional<uid_t> user;
    std::string setup;
    std::optional<std::filesystem::path> pacman_log;
    std::vector<std::string> env;
    std::chrono::milliseconds timeout{120'000};
};

/// Runs `command` through tests/world/run-in-world in the world.
ProcessResult run_in_world(const World& world, const RunOptions& options, const std::vector<std::string>& command);

/// One SHA-256 over a directory tree (tests/world/hash-tree).
std::string hash_tree(const std::filesystem::path& dir);

/// The lines of a text file, without their line feeds; empty when unreadable.
std::vector<std::string> read_lines(const std::filesystem::path& path);

}  // namespace dunefold::test::world
