/*
 * Keeps a private copy of the sync databases and refreshes it with pacman -Sy, so upgrade figures
 * can be computed without changing the system's own databases. sync_temp_databases prepares the
 * private root: a sync directory, plus a "local" link to the installed database. It then takes an
 * exclusive file lock and either skips the refresh, when all three databases are within the TTL,
 * or seeds newer system copies and runs pacman under a pseudo-terminal while turning its output
 * into spinner messages. After a refresh it stamps the databases, gives the files to the owner,
 * makes the lock shared and queries upgrades. A failure before the query is logged and returns an
 * empty UpgradeSummary.
 */
#include "pacman/temp_databases.hpp"

#include "pacman/debug_output.hpp"
#include "pacman/file_lock.hpp"
#include "pacman/pty_process.hpp"
#include "pacman/sync_progress.hpp"
#include "pacman/upgrade_query.hpp"
#include "util/elapsed.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dunefold::pacman {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Only these three files decide freshness; other .db files are seeded but never checked.
constexpr const char* k_freshness_files[] = {"core.db", "extra.db", "multilib.db"};
constexpr std::string_view k_progress_prefix = "Syncing databases: ";

std::optional<struct stat> stat_following(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return st;
}

// Keeps the nanosecond part of the modification time.
std::chrono::system_clock::time_point modification_time(const struct stat& st) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// Strictly newer: seconds are compared first, then nanoseconds; equal times are not newer.
bool is_newer(const timespec& a, const timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

void set_message(util::Spinner* spinner, std::string message) {
    if (spinner != nullptr) {
        spinner->set_message(std::move(message));
    }
}

// Gives the private sync directory and everything in it to the owner: pacman
// running as root creates its files as root.
void give_tree_to(const fs::path& dir, const std::optional<util::Owner>& owner) {
    // Without an owner, files keep whatever owner created them.
    if (!owner) {
        return;
    }
    util::give_to(dir, owner);
    std::error_code error;
    // Subdirectories that cannot be read are skipped; the first other error ends the walk, and
    // files already handled keep their new owner.
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        util::give_to(it->path(), owner);
    }
}

// The private root: S created, R/"local" readable (made as a link when not).
bool prepare_root(const fs::path& sync_dir, const TempDatabasePaths& paths) {
    // The root is the sync directory's parent, for example "~/.cache/dunefold" for
    // "~/.cache/dunefold/sync". pacman gets this root as --dbpath and looks for "sync" and "local"
    // beneath it.
    const fs::path root = sync_dir.parent_path();
    if (root.empty() || !util::create_directories_owned(sync_dir, paths.owner)) {
        return false;
    }
    const fs::path local = root / "local";
    // stat follows links, so an existing directory, or a link that resolves, is accepted as it is.
    if (stat_following(local)) {
        return true;
    }
    if (::symlink(paths.local_db.c_str(), local.c_str()) != 0) {
        // Another run starting at the same moment may have made it first.
        return errno == EEXIST && stat_following(local);
    }
    util::give_to(local, paths.owner);
    return true;
}

class UniqueFd {
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

// Copies a database into the private directory. Under sudo that directory
// belongs to the invoking user, so a link planted there is never followed.
bool copy_database(const fs::path& source, const fs::path& destination) {
    // Both descriptors are closed by UniqueFd on every return path, including when only one of
    // them opened.
    const UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    // O_NOFOLLOW makes the open fail if the destination is a symbolic link; O_TRUNC overwrites an
    // existing regular file.
    const UniqueFd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (in.get() < 0 || out.get() < 0) {
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // Keeps writing after short writes; a write error or a zero-byte write fails the copy.
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(out.get(), buffer + written, static_cast<std::size_t>(n - written));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                return false;
            }
            written += w;
        }
    }
}

enum class RunEnd { Completed, Failed };

// Reads pacman's output until it ends, feeding the progress lines to the
// spinner.
RunEnd follow_refresh(PtyProcess& process, util::Spinner* spinner) {
    SyncProgress progress;
    std::string line;
    // Parses the collected text and updates the spinner. An empty line is skipped, so "\r\n" ends
    // only one line.
    auto end_line = [&] {
        if (!line.empty()) {
            parse_sync_line(progress, line);
            set_message(spinner, std::string(k_progress_prefix) + format_sync_progress(progress));
            line.clear();
        }
    };
    auto take = [&](const std::string& bytes) {
        for (const char c : util::decode_utf8_lossy(bytes)) {
            // A carriage return ends a line just as a newline does, so text redrawn after '\r' is
            // parsed on its own.
            if (c == '\n' || c == '\r') {
                end_line();
            } else {
                line.push_back(c);
            }
        }
    };
    for (;;) {
        // Liveness is checked before each read; once the child has ended, the remaining output is
        // drained until a read returns something other than Data.
        const auto alive = process.is_alive();
        if (alive == PtyProcess::Alive::Error) {
            return RunEnd::Failed;
        }
        if (alive == PtyProcess::Alive::No) {
            // What pacman wrote just before it ended may still wait in the
            // terminal.
            for (auto rest = process.read_now(1024); rest.status == PtyProcess::ReadStatus::Data;
                 rest = process.read_now(1024)) {
                take(rest.bytes);
            }
            break;
        }
        const auto read = process.read_now(1024);
        switch (read.status) {
            case PtyProcess::ReadStatus::Data:
                take(read.bytes);
                break;
            case PtyProcess::ReadStatus::WouldBlock:
            case PtyProcess::ReadStatus::Interrupted:
            case PtyProcess::ReadStatus::Eof:  // the terminal closed; the process is about to end
                // The 10 ms pause stops the loop from spinning while pacman is quiet.
                std::this_thread::sleep_for(10ms);
                break;
            case PtyProcess::ReadStatus::Error:
                return RunEnd::Failed;
        }
    }
    // Parses a last line that had no line end.
    end_line();
    return RunEnd::Completed;
}

}  // namespace

std::optional<fs::path> temp_db_sync_dir() {
    // The home override comes first; otherwise the user's cache directory is used, and with
    // neither there is no sync directory.
    if (auto home = util::user_home_override()) {
        return *home / ".cache/dunefold/sync";
    }
    if (auto cache = util::cache_dir()) {
        return *cache / "dunefold" / "sync";
    }
    return std::nullopt;
}

TempDatabasePaths default_temp_database_paths() {
    TempDatabasePaths paths;
    paths.sync_dir = temp_db_sync_dir();
    // An owner is set only when the home override is present; otherwise files keep the running
    // user as owner.
    if (util::user_home_override()) {
        paths.owner = util::sudo_owner();
    }
    return paths;
}

std::string database_root_text(const fs::path& root) {
    const std::string& text = root.native();
    // A root path that is not valid UTF-8 is replaced by the text "/tmp/dunefold".
    return util::is_valid_utf8(text) ? text : std::string("/tmp/dunefold");
}

// A TTL of 0 always forces a refresh. With 30 minutes the limit is 1800 s: a file changed 1800 s
// ago is still fresh, one changed 1801 s ago is not. A missing file, or a time in the future, also
// counts as stale.
bool databases_fresh(const fs::path& sync_dir, std::uint32_t ttl_minutes, std::chrono::system_clock::time_point now) {
    if (ttl_minutes == 0) {
        return false;
    }
    const auto ttl = std::chrono::seconds(static_cast<std::int64_t>(ttl_minutes) * 60);
    for (const char* name : k_freshness_files) {
        const auto st = stat_following(sync_dir / name);
        if (!st) {
            return false;
        }
        const auto modified = modification_time(*st);
        if (modified > now) {
            return false;
        }
        if (std::chrono::duration_cast<std::chrono::seconds>(now - modified) > ttl) {
            return false;
        }
    }
    return true;
}

void seed_databases(const fs::path& system_sync_dir, const fs::path& sync_dir,
                    const std::optional<util::Owner>& owner) {
    std::error_code error;
    fs::directory_iterator it(system_sync_dir, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::path source = it->path();
        if (source.extension() != ".db") {
            continue;
        }
        const fs::path destination = sync_dir / source.filename();
        const auto source_stat = stat_following(source);
        if (!source_stat) {
            continue;
        }
        const auto destination_stat = stat_following(destination);
        // A destination with the same time as the source, or a newer one, is left as it is.
        if (destination_stat && !is_newer(source_stat->st_mtim, destination_stat->st_mtim)) {
            continue;
        }
        const bool existed = destination_stat.has_value();
        if (!copy_database(source, destination)) {
            continue;
        }
        // Only a newly created copy is given to the owner; an overwritten file keeps its owner.
        if (!existed) {
            util::give_to(destination, owner);
        }
        // The copy keeps the source's time: a fresh time would make the mirror
        // answer "not modified" and leave stale data looking current.
        if (const auto again = stat_following(source)) {
            // UTIME_OMIT leaves the access time alone; the modification time is set from the
            // source, which is read again after the copy.
            const timespec times[2] = {{0, UTIME_OMIT}, again->st_mtim};
            ::utimensat(AT_FDCWD, destination.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
}

std::vector<std::string> refresh_command(const std::string& root_text, bool as_root) {
    if (as_root) {
        // As root, pacman runs directly; otherwise it runs under fakeroot with the filesystem
        // sandbox disabled. Logging to /dev/null keeps pacman's log untouched in both cases.
        return {"pacman", "-Sy", "--dbpath", root_text, "--logfile", "/dev/null"};
    }
    return {"fakeroot", "--", "pacman", "-Sy", "--disable-sandbox-filesystem", "--dbpath", root_text,
            "--logfile", "/dev/null"};
}

UpgradeSummary sync_temp_databases(util::Spinner* spinner, bool debug, std::uint32_t ttl_minutes) {
    return sync_temp_databases(spinner, debug, ttl_minutes, default_temp_database_paths());
}

UpgradeSummary sync_temp_databases(util::Spinner* spinner, bool debug, std::uint32_t ttl_minutes,
                                   const TempDatabasePaths& paths) {
    if (!paths.sync_dir || !prepare_root(*paths.sync_dir, paths)) {
        util::log_message("Failed to create cache directory", debug);
        return {};
    }
    const fs::path& sync_dir = *paths.sync_dir;
    const fs::path root = sync_dir.parent_path();
    const std::string root_text = database_root_text(root);

    // One refresh at a time per private root. A run that waited here finds
    // the databases fresh afterwards. Without a lock file (a read-only root)
    // the run goes on unserialised.
    bool lock_created = false;
    // lock_created is true only when this call made the lock file, and only then is the file given
    // to the owner.
    auto lock = FileLock::acquire_exclusive(root / "dunefold.lock", &lock_created);
    if (lock && lock_created) {
        util::give_to(root / "dunefold.lock", paths.owner);
    }

    if (databases_fresh(sync_dir, ttl_minutes)) {
        if (debug) {
            print_debug("  Database sync: SKIP (cache fresh, TTL " + std::to_string(ttl_minutes) + "min)\n");
        }
        if (spinner != nullptr) {
            spinner->set_message("Using cached databases");
            std::this_thread::sleep_for(100ms);
            spinner->set_message("Gathering stats");
        }
    } else {
        seed_databases(paths.system_sync_dir, sync_dir, paths.owner);
        // pacman refuses to run while its lock file exists. Only a refresh of
        // ours runs pacman on this root and we hold the root's lock, so a lock
        // file here was left by a refresh that was killed.
        if (lock) {
            ::unlink((root / "db.lck").c_str());
        }
        const auto sync_start = std::chrono::steady_clock::now();
        // pacman's output is only read, never shown: untranslated messages
        // keep the progress lines recognisable.
        auto spawned = PtyProcess::spawn(refresh_command(root_text, ::geteuid() == 0), {"LC_ALL=C"});
        if (!spawned) {
            util::log_message("Failed to spawn pacman: " + spawned.error(), debug);
            return {};
        }
        PtyProcess process = std::move(spawned).value();
        set_message(spinner, std::string(k_progress_prefix) + format_sync_progress(SyncProgress{}));
        // On failure the process is destroyed on return, and its destructor hangs up, kills and
        // reaps a child that still runs.
        if (follow_refresh(process, spinner) == RunEnd::Failed) {
            util::log_message("Database sync failed or was interrupted", debug);
            return {};
        }
        // The child has already ended here; close() reaps it if needed and closes the master.
        process.close();
        for (const char* name : k_freshness_files) {
            ::utimensat(AT_FDCWD, (sync_dir / name).c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
        }
        give_tree_to(sync_dir, paths.owner);
        if (debug) {
            print_debug("  Database sync: " +
                        util::format_elapsed(std::chrono::steady_clock::now() - sync_start) + "\n");
        }
        if (spinner != nullptr) {
            // Shows all three repositories as done for 100 ms before the message changes.
            spinner->set_message(std::string(k_progress_prefix) +
                                 format_sync_progress(SyncProgress{true, 100, true, 100, true, 100}));
            std::this_thread::sleep_for(100ms);
            spinner->set_message("Gathering stats");
        }
    }

    // Readers share the lock; a refresh waits until they are done.
    if (lock) {
        // With the lock shared, another run can read the databases at the same time, while a
        // refresh waits for the exclusive lock.
        lock->make_shared();
    }
    const auto query_start = std::chrono::steady_clock::now();
    // The query reads the private root through the same path text that pacman was given as
    // --dbpath.
    UpgradeSummary summary = query_upgrades(root_text, debug);
    if (debug) {
        print_debug("  Stats calculation: " + util::format_elapsed(std::chrono::steady_clock::now() - query_start) +
                    "\n");
    }
    return summary;
}

}  // namespace dunefold::pacman
