/*
 * Provides the shared test world: a directory made by the build-world script, cached beside the
 * built program and reused across test processes. World::get finds or builds it once per process
 * under a file lock and loads its expected.env values. make_db_dir assembles a database directory
 * from the world's local database and the chosen sync databases.
 */
#include "world_fixture.hpp"

#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/file.h>
#include <unistd.h>
#include <memory>

namespace dunefold::pacman::testing {

// Each line splits at its first '=', so A=b=c stores key A with value b=c. Lines without '=' are
// skipped, a later duplicate wins, and a missing file leaves the map empty.
World::World(std::filesystem::path root) : m_root(std::move(root)) {
    std::ifstream in(m_root / "expected.env");
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            m_expected[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
}

std::string World::expected(const std::string& key) const {
    const auto found = m_expected.find(key);
    return found == m_expected.end() ? std::string() : found->second;
}

// std::stoll throws when the key is missing, because expected then returns an empty string.
std::int64_t World::expected_int(const std::string& key) const { return std::stoll(expected(key)); }

namespace {

// Holds an exclusive advisory lock on a file while alive.
class FileLock {
public:
    // O_CREAT lets the first process create the lock file. flock blocks until the other holder
    // closes its descriptor. If open fails, no lock is taken and construction still succeeds.
    explicit FileLock(const std::filesystem::path& file)
        : m_fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_EX);
        }
    }
    ~FileLock() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

// Building the world takes half a minute and every test runs in a process of
// its own, so worlds are kept beside the built program, one per version of
// the builder script, and built under a lock by whichever process comes first.
std::optional<std::filesystem::path> cached_world() {
    const std::string script = std::string(DUNEFOLD_SOURCE_DIR) + "/tests/world/build-world";
    const std::string content = test::read_file(script);
    char key[32];
    // The key is the script text's hash as zero-padded hex, so editing the script selects a new
    // world directory.
    std::snprintf(key, sizeof key, "%016zx", std::hash<std::string>{}(content));
    const auto cache = std::filesystem::path(DUNEFOLD_BINARY).parent_path() / "test-worlds";
    std::filesystem::create_directories(cache);
    const auto dir = cache / (std::string("world-") + key);
    FileLock lock(cache / "lock");
    // Checked under the lock, so a process that waited for another's build finds its expected.env
    // and returns at once.
    if (std::filesystem::exists(dir / "expected.env")) {
        return dir;
    }
    const auto building = cache / (std::string("building-") + key);
    std::filesystem::remove_all(building);
    const auto result = test::run_process({"python3", script, building.string()},
                                          {.env = {}, .stdin_text = std::nullopt, .cwd = std::nullopt,
                                           .timeout = std::chrono::minutes(5)});
    if (result.exit_code != 0) {
        ADD_FAILURE() << "build-world failed:\n" << result.out << result.err;
        return std::nullopt;
    }
    // The world is built under a separate name and renamed at the end, so an unfinished build
    // never looks complete. A leftover directory is cleared first because rename fails onto a
    // non-empty directory.
    std::filesystem::remove_all(dir);
    std::filesystem::rename(building, dir);
    return dir;
}

}  // namespace

const World* World::get() {
    // Initialised once per process, so a failed build is not retried; later calls just report the
    // failure again.
    static const std::unique_ptr<World> k_world = []() -> std::unique_ptr<World> {
        const auto dir = cached_world();
        return dir ? std::make_unique<World>(*dir) : nullptr;
    }();
    if (!k_world) {
        ADD_FAILURE() << "the test world is not available";
    }
    return k_world.get();
}

void make_db_dir(const std::filesystem::path& dir, const World& world, const std::filesystem::path& core,
                 const std::filesystem::path& extra, const std::filesystem::path& multilib) {
    std::filesystem::create_directories(dir / "sync");
    // Both this symlink and copy_file throw when the target already exists, so dir should not
    // already hold these entries.
    std::filesystem::create_directory_symlink(world.system_db() / "local", dir / "local");
    const std::pair<const char*, const std::filesystem::path*> repos[] = {
        {"core", &core}, {"extra", &extra}, {"multilib", &multilib}};
    for (const auto& [name, source] : repos) {
        if (!source->empty()) {
            std::filesystem::copy_file(*source / (std::string(name) + ".db"), dir / "sync" / (std::string(name) + ".db"));
        }
    }
}

}  // namespace dunefold::pacman::testing
