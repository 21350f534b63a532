/*
 * Builds and shares the pacman test world, starts its mirror server and runs commands inside it.
 * World::create copies a world from a cache beside the built binary, keyed by a hash of the build
 * script, and rebuilds it under a file lock when the cache is absent or its expected.env is twelve
 * hours old or more. It then parses that expected.env into Expected. MirrorServer spawns the
 * mirror script with a control file and a request log in a scratch directory, waits for it to
 * publish its port, reads served requests back from the log and kills the server on destruction.
 * run_in_world turns RunOptions into flags for the run-in-world script, and one process-wide
 * counter keeps mirror and config scratch names apart.
 */
#include "e2e/world_fixture.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace dunefold::test::world {

namespace fs = std::filesystem;

namespace {

// A cached world is rebuilt once it reaches this age, even when its script key still matches.
constexpr auto k_cache_max_age = std::chrono::hours(12);

// Only trailing newlines, carriage returns and spaces are stripped; leading whitespace is kept,
// e.g. "8080\n" becomes "8080".
std::string trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

/// FNV-1a over the build script: a changed script gets a new cached world.
std::string content_key(const fs::path& file) {
    std::uint64_t hash = 1469598103934665603ULL;
    for (const char c : read_file(file)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    // Sixteen hex digits plus the terminating NUL fit exactly in 17 chars.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

/// An exclusive advisory lock on a file, held while the owner lives.
class FileLock {
public:
    // Creates the lock file if needed, then blocks until no other process holds the lock; a wait
    // interrupted by a signal is retried.
    explicit FileLock(const fs::path& path) : m_fd(::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    // Closing the descriptor releases the flock, so the lock lasts exactly as long as this object.
    ~FileLock() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    [[nodiscard]] bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// A missing expected.env or a missing directory counts as stale, which is how a never-built cache
// is detected.
bool fresh_enough(const fs::path& cached) {
    std::error_code ec;
    const auto written = fs::last_write_time(cached / "expected.env", ec);
    if (ec) {
        return false;
    }
    return fs::file_time_type::clock::now() - written < k_cache_max_age;
}

/// Copies the cached world for this build tree to `destination`, building
/// it first (under a lock shared by every test process) when it is missing.
bool copy_cached_world(const fs::path& destination) {
    // The cache sits beside the built binary, so each build tree has its own and it outlives
    // single test runs.
    const fs::path cache_root = fs::path(DUNEFOLD_BINARY).parent_path() / "test-world-cache";
    std::error_code ec;
    fs::create_directories(cache_root, ec);
    const std::string key = content_key(script("build-world"));
    const fs::path cached = cache_root / key;
    // Taken before the freshness check so that concurrent test processes queue: the first one
    // builds, the others wait and then find a fresh copy.
    FileLock lock(cache_root / (key + ".lock"));
    if (!lock.held()) {
        ADD_FAILURE() << "cannot lock the world cache in " << cache_root;
        return false;
    }
    if (!fresh_enough(cached)) {
        // The build goes into a separate ".building" directory that is renamed into place only
        // after success, so a failed build leaves nothing under the key; leftovers of an earlier
        // attempt are removed first.
        const fs::path building = cache_root / (key + ".building");
        fs::remove_all(building, ec);
        fs::remove_all(cached, ec);
        ProcessOptions options;
        options.timeout = std::chrono::minutes(5);
        const ProcessResult built = run_process({script("build-world").string(), building.string()}, options);
        if (built.exit_code != 0) {
            ADD_FAILURE() << "build-world failed:\n" << built.out << built.err;
            return false;
        }
        fs::rename(building, cached, ec);
        if (ec) {
            ADD_FAILURE() << "cannot move the built world into place: " << ec.message();
            return false;
        }
    }
    // cp -a keeps modes, ownership, timestamps and symbolic links; the destination does not exist
    // yet, so cp creates it as the copy instead of nesting the cached directory inside it.
    const ProcessResult copied = run_process({"cp", "-a", cached.string(), destination.string()});
    if (copied.exit_code != 0) {
        ADD_FAILURE() << "cannot copy the world: " << copied.err;
        return false;
    }
    return true;
}

// Numbers scratch names so several mirrors or config files in one test get distinct paths.
std::atomic<int> g_counter{0};

}  // namespace

fs::path script(const std::string& name) { return fs::path(DUNEFOLD_SOURCE_DIR) / "tests" / "world" / name; }

// Lines without '=' are skipped and the key ends at the first '=', so "a=b=c" gives key "a" and
// value "b=c"; a repeated key keeps its last value.
Expected::Expected(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            m_values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
}

std::string Expected::text(const std::string& key) const {
    const auto it = m_values.find(key);
    if (it == m_values.end()) {
        ADD_FAILURE() << "expected.env has no " << key;
        return {};
    }
    return it->second;
}

// The whole value must parse: "12x" fails because end stops at 'x', and a missing key's empty
// value fails with 0 returned; failures are nonfatal.
std::int64_t Expected::number(const std::string& key) const {
    const std::string value = text(key);
    std::int64_t result = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (ec != std::errc() || end != value.data() + value.size()) {
        ADD_FAILURE() << "expected.env: " << key << " is not a number: " << value;
    }
    return result;
}

World::World(TempDir dir, fs::path root, Expected expected)
    : m_dir(std::move(dir)), m_root(std::move(root)), m_expected(std::move(expected)) {}

std::unique_ptr<World> World::create() {
    TempDir dir("dunefold-world");
    ::chmod(dir.path().c_str(), 0755);
    const fs::path root = dir / "world";
    if (!copy_cached_world(root)) {
        return nullptr;
    }
    Expected expected(read_file(root / "expected.env"));
    return std::unique_ptr<World>(new World(std::move(dir), root, std::move(expected)));
}

MirrorServer::MirrorServer(const World& world, const MirrorOptions& options) : m_tls(options.tls) {
    const fs::path dir = world.scratch("mirror-" + std::to_string(g_counter++));
    fs::create_directories(dir);
    m_control = dir / "fault";
    m_request_log = dir / "requests.log";
    // The control file is seeded before the spawn so the server has a fault mode from the start;
    // set_fault rewrites this same file, and the request log starts empty.
    write_file(m_control, options.fault + "\n");
    write_file(m_request_log, "");
    const fs::path port_file = dir / "port";

    std::vector<std::string> args = {
        script("mirror-server").string(), "--root", (world.root() / "mirror").string(),
        "--control", m_control.string(), "--request-log", m_request_log.string(),
        "--port-file", port_file.string(), "--hang-seconds", std::to_string(options.hang_seconds),
    };
    if (options.tls) {
        args.insert(args.end(), {"--tls-cert", (world.root() / "tls/cert.pem").string(), "--tls-key",
                                 (world.root() / "tls/key.pem").string()});
    }
    if (options.lastsync_age_secs) {
        args.insert(args.end(), {"--lastsync-age", std::to_string(*options.lastsync_age_secs)});
    }
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null while standard output and standard error go to files in
    // the scratch directory, and that stderr file is reported if startup fails.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn does not search PATH, so argv[0] must be the script's full path; it returns an
    // error number instead of setting errno, hence strerror(spawned).
    const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        ADD_FAILURE() << "cannot start the mirror server: " << std::strerror(spawned);
        return;
    }
    // Polls every 20 ms for up to 30 s for the port file; if the server exits it is reaped and the
    // wait ends. On any failure m_port stays 0, so running() is false, and a server still alive at
    // the timeout is killed by the destructor.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string port = trim(read_file(port_file));
        if (!port.empty()) {
            std::from_chars(port.data(), port.data() + port.size(), m_port);
            return;
        }
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the mirror server did not start: " << read_file(dir / "stderr");
}

// m_pid is -1 when the spawn failed or the server was already reaped; otherwise it is killed and
// waited for, retrying on EINTR, so no zombie remains.
MirrorServer::~MirrorServer() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

std::string MirrorServer::url() const {
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

void MirrorServer::set_fault(const std::string& mode) const { write_file(m_control, mode + "\n"); }

std::vector<std::string> MirrorServer::requests() const { return read_lines(m_request_log); }

// Keeps lines whose path, the second field, ends in ".db": "GET /core/os/x86_64/core.db 200" is
// cut to "GET /core/os/x86_64/core.db" and kept; a line with fewer spaces is tested whole.
std::vector<std::string> MirrorServer::database_requests() const {
    std::vector<std::string> out;
    for (const std::string& line : requests()) {
        const auto path_end = line.find(' ', line.find(' ') + 1);
        const std::string head = line.substr(0, path_end);
        if (head.size() > 3 && head.compare(head.size() - 3, 3, ".db") == 0) {
            out.push_back(line);
        }
    }
    return out;
}

// Binding port 0 makes the kernel pick a free loopback port, which is read back before the socket
// closes so nothing listens there; 0 is returned if any step fails.
int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

// Flags are passed only for options that are set; the world root follows them and "--" separates
// the command.
ProcessResult run_in_world(const World& world, const RunOptions& options, const std::vector<std::string>& command) {
    std::vector<std::string> argv = {script("run-in-world").string()};
    if (!options.server_url.empty()) {
        argv.insert(argv.end(), {"--server", options.server_url});
    }
    if (options.home) {
        argv.insert(argv.end(), {"--home", options.home->string()});
    }
    if (options.config_text) {
        // The config text goes to a scratch file and the script gets only its path.
        const fs::path config = world.scratch("dunefold-" + std::to_string(g_counter++) + ".toml");
        write_file(config, *options.config_text);
        argv.insert(argv.end(), {"--config", config.string()});
    }
    if (options.trust_world_certificate) {
        argv.insert(argv.end(), {"--ca", (world.root() / "tls/cert.pem").string()});
    }
    if (options.user) {
        argv.insert(argv.end(), {"--user", std::to_string(*options.user) + ":" + std::to_string(*options.user)});
    }
    if (!options.setup.empty()) {
        argv.insert(argv.end(), {"--setup", options.setup});
    }
    if (options.pacman_log) {
        argv.insert(argv.end(), {"--pacman-log", options.pacman_log->string()});
    }
    for (const std::string& e : options.env) {
        argv.insert(argv.end(), {"--env", e});
    }
    argv.push_back(world.root().string());
    argv.push_back("--");
    argv.insert(argv.end(), command.begin(), command.end());
    ProcessOptions process;
    process.timeout = options.timeout;
    return run_process(argv, process);
}

// The digest is the script's trimmed stdout; a failing script adds a nonfatal failure and its
// output is still returned.
std::string hash_tree(const fs::path& dir) {
    const ProcessResult r = run_process({script("hash-tree").string(), dir.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return trim(r.out);
}

// std::getline drops the '\n' but keeps any '\r'; a missing file simply yields no lines.
std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace dunefold::test::world
