/*
 * Counts installed packages that were installed as dependencies and that no installed package
 * requires or optionally uses, and adds up their installed sizes. The database is opened with
 * libalpm with root "/". If libalpm cannot be initialised, the error is logged and nothing is
 * returned.
 */
#include "pacman/orphan_query.hpp"

#include "pacman/alpm_owner.hpp"
#include "util/log.hpp"

namespace dunefold::pacman {

std::optional<OrphanSummary> query_orphans(bool debug, const std::string& db_dir) {
    alpm_errno_t init_error = ALPM_ERR_OK;
    AlpmHandle handle(alpm_initialize("/", db_dir.c_str(), &init_error));
    if (!handle) {
        util::log_message(std::string("Failed to init alpm for orphan check: ") + alpm_strerror(init_error), debug);
        return std::nullopt;
    }
    alpm_db_t* local_db = alpm_get_localdb(handle.get());
    std::uint32_t count = 0;
    std::int64_t bytes = 0;
    // The local database's package cache lists every installed package, so each one is checked
    // once.
    for (alpm_list_t* item = alpm_db_get_pkgcache(local_db); item != nullptr; item = alpm_list_next(item)) {
        auto* pkg = static_cast<alpm_pkg_t*>(item->data);
        if (alpm_pkg_get_reason(pkg) == ALPM_PKG_REASON_EXPLICIT) {
            continue;
        }
        if (AlpmStringList required_by(alpm_pkg_compute_requiredby(pkg)); required_by) {
            continue;
        }
        if (AlpmStringList optional_for(alpm_pkg_compute_optionalfor(pkg)); optional_for) {
            continue;
        }
        ++count;
        bytes += alpm_pkg_get_isize(pkg);
    }
    // The byte total is divided by 2^20 to give MiB; for example, two orphans of 1048576 and
    // 2097152 bytes give count 2 and size 3.0.
    return OrphanSummary{count, static_cast<double>(bytes) / 1048576.0};
}

}  // namespace dunefold::pacman
