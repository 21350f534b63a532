/*
 * Works out what a full system upgrade would cost by having libalpm resolve, but never commit, a
 * sysupgrade transaction against the given database directory, then summing package sizes into
 * MiB. The steps run in a fixed order: initialise the handle, register the sync databases present
 * on disk, start the transaction, mark the sysupgrade, prepare it, and only then read the add and
 * remove lists. Any failing step logs and returns an empty summary.
 */
#include "pacman/upgrade_query.hpp"

#include "pacman/alpm_owner.hpp"
#include "util/log.hpp"

#include <cmath>
#include <filesystem>

namespace dunefold::pacman {

namespace {

// 1 MiB is 1048576 bytes, so 52428800 bytes become 50.0.
constexpr double k_bytes_to_mib = 1.0 / 1048576.0;

std::string reason(alpm_errno_t error) { return alpm_strerror(error); }

// Frees the data `alpm_trans_prepare` returns on failure; what its elements
// are depends on the error.
void free_prepare_data(alpm_list_t* data, alpm_errno_t error) {
    for (alpm_list_t* item = data; item != nullptr; item = alpm_list_next(item)) {
        // Freeing an element with the wrong function for its type would corrupt memory, so the
        // error code picks the function.
        switch (error) {
            case ALPM_ERR_UNSATISFIED_DEPS:
                alpm_depmissing_free(static_cast<alpm_depmissing_t*>(item->data));
                break;
            case ALPM_ERR_CONFLICTING_DEPS:
                alpm_conflict_free(static_cast<alpm_conflict_t*>(item->data));
                break;
            default:
                std::free(item->data);
                break;
        }
    }
    alpm_list_free(data);
}

}  // namespace

UpgradeSummary summarise_upgrade(const UpgradeBytes& bytes) {
    UpgradeSummary summary;
    summary.download_size_mib = static_cast<double>(bytes.download) * k_bytes_to_mib;
    summary.installed_size_mib = static_cast<double>(bytes.installed) * k_bytes_to_mib;
    const double net = static_cast<double>(bytes.net) * k_bytes_to_mib;
    // Tiny net changes become exactly zero: 5000 bytes is about 0.0048 MiB and gives 0.0.
    summary.net_upgrade_size_mib = std::fabs(net) < 0.01 ? 0.0 : net;
    summary.upgradable_count = bytes.count;
    return summary;
}

UpgradeSummary query_upgrades(const std::string& db_dir, bool debug) {
    alpm_errno_t init_error = ALPM_ERR_OK;
    AlpmHandle handle(alpm_initialize("/", db_dir.c_str(), &init_error));
    if (!handle) {
        util::log_message("Failed to initialize alpm: " + reason(init_error), debug);
        return {};
    }
    for (const char* name : {"core", "extra", "multilib"}) {
        // A registered repository without its database file (multilib is
        // often not enabled) makes every preparation that has work to do fail
        // with "could not find database"; leave such a repository out.
        std::error_code error;
        // A failed existence check, with error set, counts as a missing file.
        if (std::filesystem::exists(std::filesystem::path(db_dir) / "sync" / (std::string(name) + ".db"), error)) {
            alpm_register_syncdb(handle.get(), name, 0);
        }
    }
    alpm_db_t* local_db = alpm_get_localdb(handle.get());

    // No database lock is taken, since the transaction is only prepared.
    if (alpm_trans_init(handle.get(), ALPM_TRANS_FLAG_NOLOCK) != 0) {
        util::log_message("Failed to init transaction: " + reason(alpm_errno(handle.get())), debug);
        return {};
    }
    AlpmTransaction transaction(handle.get());
    if (alpm_sync_sysupgrade(handle.get(), 0) != 0) {
        util::log_message("Failed to sync sysupgrade: " + reason(alpm_errno(handle.get())), debug);
        return {};
    }
    alpm_list_t* prepare_data = nullptr;
    if (alpm_trans_prepare(handle.get(), &prepare_data) != 0) {
        const alpm_errno_t error = alpm_errno(handle.get());
        free_prepare_data(prepare_data, error);
        transaction.release();
        util::log_message("Failed to prepare transaction: " + reason(error), debug);
        return {};
    }

    UpgradeBytes bytes;
    for (alpm_list_t* item = alpm_trans_get_add(handle.get()); item != nullptr; item = alpm_list_next(item)) {
        auto* pkg = static_cast<alpm_pkg_t*>(item->data);
        // Each package to add counts its download and installed size; net counts only its growth
        // over the installed version, or its whole size when nothing is installed: 30 MiB over 25
        // MiB adds 5 MiB.
        const std::int64_t installed_size = alpm_pkg_get_isize(pkg);
        bytes.download += alpm_pkg_download_size(pkg);
        bytes.installed += installed_size;
        alpm_pkg_t* current = alpm_db_get_pkg(local_db, alpm_pkg_get_name(pkg));
        bytes.net += installed_size - (current != nullptr ? alpm_pkg_get_isize(current) : 0);
        ++bytes.count;
    }
    // Each package the upgrade removes lowers the net size by its installed size.
    for (alpm_list_t* item = alpm_trans_get_remove(handle.get()); item != nullptr; item = alpm_list_next(item)) {
        bytes.net -= alpm_pkg_get_isize(static_cast<alpm_pkg_t*>(item->data));
    }
    transaction.release();
    return summarise_upgrade(bytes);
}

}  // namespace dunefold::pacman
