/*
 * Gathers into one Stats value the statistics a parsed stats list asks for, and skips every query
 * that no entry needs. The upgrade figures come from sync_temp_databases or query_upgrades,
 * depending on use_temp_databases; the orphans, installed count, last update, cache size and disk
 * usage are then read in turn. The mirror's sync age is checked on a MirrorWorker thread started
 * early and joined last, so the check overlaps the local queries. In debug mode each step prints
 * its time or a SKIP line to standard error.
 */
#include "pacman/gather.hpp"

#include "pacman/debug_output.hpp"
#include "pacman/last_update.hpp"
#include "pacman/local_stats.hpp"
#include "pacman/mirror_check.hpp"
#include "pacman/mirror_url.hpp"
#include "pacman/orphan_query.hpp"
#include "pacman/upgrade_query.hpp"
#include "util/elapsed.hpp"

#include <chrono>
#include <system_error>
#include <thread>

namespace dunefold::pacman {

namespace {

using config::StatKind;
using Clock = std::chrono::steady_clock;

// Prints "label: elapsed" in debug mode.
void print_timing(bool debug, std::string_view label, Clock::time_point start) {
    if (debug) {
        print_debug(std::string(label) + ": " + util::format_elapsed(Clock::now() - start) + "\n");
    }
}

void print_line(bool debug, std::string_view line) {
    if (debug) {
        print_debug(line);
    }
}

// The mirror's sync age on a thread of its own, joined by `wait`.
class MirrorWorker {
public:
    MirrorWorker(std::optional<std::string> url, bool debug) {
        try {
            // The lambda captures this, so the worker must stay at one address while its thread
            // runs; the deleted copy operations also leave it without moves, and it is built in
            // place.
            m_thread = std::thread([this, url = std::move(url), debug] {
                try {
                    if (url) {
                        m_result = check_mirror_sync_age(*url, debug);
                    }
                } catch (...) {
                    m_result.reset();  // a check that ended abnormally gives no age
                }
            });
        } catch (const std::system_error&) {
            // No thread: no age, as with a worker that ended abnormally.
        }
    }
    // Joining here means a thread is never left joinable at destruction, which would call
    // std::terminate.
    ~MirrorWorker() { wait(); }
    MirrorWorker(const MirrorWorker&) = delete;
    MirrorWorker& operator=(const MirrorWorker&) = delete;

    std::optional<double> wait() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        // The join orders the thread's write of m_result before this read.
        return m_result;
    }

private:
    std::optional<double> m_result;
    std::thread m_thread;
};

}  // namespace

Stats gather_stats(const std::vector<config::StatEntry>& stat_entries, bool debug, bool use_temp_databases,
                   const config::Config& config, util::Spinner* spinner) {
    return gather_stats(stat_entries, debug, use_temp_databases, config, spinner, StatsSources{});
}

Stats gather_stats(const std::vector<config::StatEntry>& stat_entries, bool debug, bool use_temp_databases,
                   const config::Config& config, util::Spinner* spinner, const StatsSources& sources) {
    // Each call scans the whole entry list, so a list is searched once per kind asked about.
    const auto wants = [&](StatKind kind) { return config::has_statistic(stat_entries, kind); };
    Stats stats;
    const auto total_start = Clock::now();

    // The four upgrade figures come from one query, so asking for any one of them pays for all
    // four.
    if (wants(StatKind::Upgradable) || wants(StatKind::DownloadSize) || wants(StatKind::InstalledSize) ||
        wants(StatKind::NetUpgradeSize)) {
        const auto start = Clock::now();
        UpgradeSummary summary;
        if (use_temp_databases) {
            print_line(debug, "Using cached database (TTL " + std::to_string(config.cache.ttl_minutes) + "min)\n");
            summary = sync_temp_databases(spinner, debug, config.cache.ttl_minutes,
                                          sources.temp_databases.value_or(default_temp_database_paths()));
        } else {
            summary = query_upgrades(sources.pacman_db_dir, debug);
        }
        stats.upgradable_count = summary.upgradable_count;
        stats.download_size_mib = summary.download_size_mib;
        stats.installed_size_mib = summary.installed_size_mib;
        stats.net_upgrade_size_mib = summary.net_upgrade_size_mib;
        print_timing(debug, "Upgrade sizes + count", start);
    } else {
        print_line(debug, "Upgrade sizes: SKIP\n");
    }

    if (wants(StatKind::OrphanedPackages)) {
        const auto start = Clock::now();
        // Without a result, the orphan fields keep the defaults from Stats.
        if (const auto orphans = query_orphans(debug, sources.pacman_db_dir)) {
            stats.orphan_count = orphans->count;
            stats.orphan_size_mib = orphans->size_mib;
        }
        print_timing(debug, "Orphaned packages", start);
    } else {
        print_line(debug, "Orphaned packages: SKIP\n");
    }

    std::optional<MirrorWorker> mirror_worker;
    Clock::time_point worker_start;
    if (wants(StatKind::MirrorUrl) || wants(StatKind::MirrorHealth)) {
        const auto start = Clock::now();
        // Read even when only health is wanted, because the worker needs the URL; without a URL
        // the worker reports no age.
        stats.mirror_url = read_mirror_url(sources.mirrorlist);
        print_timing(debug, "Mirror URL", start);
        if (wants(StatKind::MirrorHealth)) {
            worker_start = Clock::now();
            // Started before the local queries below so that the mirror check runs alongside them.
            mirror_worker.emplace(stats.mirror_url, debug);
        } else {
            print_line(debug, "Mirror sync age: SKIP\n");
        }
    } else {
        print_line(debug, "Mirror URL: SKIP\nMirror sync age: SKIP\n");
    }

    if (wants(StatKind::Installed)) {
        const auto start = Clock::now();
        // A failed count shows as 0.
        stats.installed_count = query_installed_count().value_or(0);
        print_timing(debug, "Installed count", start);
    }

    if (wants(StatKind::LastUpdate)) {
        const auto start = Clock::now();
        stats.last_update_secs = read_last_update_secs(sources.pacman_log);
        print_timing(debug, "Last update time", start);
    }

    if (wants(StatKind::CacheSize)) {
        const auto start = Clock::now();
        stats.cache_size_mib = package_cache_size_mib(sources.package_cache);
        print_timing(debug, "Cache size", start);
    }

    if (wants(StatKind::Disk)) {
        const auto start = Clock::now();
        if (const auto usage = disk_usage(config.disk.path)) {
            stats.disk_used_bytes = usage->used_bytes;
            stats.disk_total_bytes = usage->total_bytes;
        }
        print_timing(debug, "Disk usage", start);
    } else {
        print_line(debug, "Disk usage: SKIP\n");
    }

    {
        const auto start = Clock::now();
        // Always queried, whatever the list holds.
        stats.pacman_version = query_pacman_version();
        print_timing(debug, "Pacman version", start);
    }

    if (mirror_worker) {
        if (spinner != nullptr) {
            // Only the join is left, so the spinner names the mirror check while waiting.
            spinner->set_message("Checking mirror last sync");
        }
        stats.mirror_sync_age_hours = mirror_worker->wait();
        // Timed from worker_start, so the figure covers the thread's whole run, including the part
        // that overlapped the local queries.
        print_timing(debug, "Mirror sync age", worker_start);
    }

    if (debug) {
        print_debug("TOTAL: " + util::format_elapsed(Clock::now() - total_start) + "\n\n");
    }
    return stats;
}

}  // namespace dunefold::pacman
