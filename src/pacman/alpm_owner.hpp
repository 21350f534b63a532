#pragma once

#include <alpm.h>
#include <alpm_list.h>

#include <cstdlib>
#include <memory>

/// Owners for what libalpm hands out. Lists from `alpm_trans_get_add`,
/// `alpm_trans_get_remove` and `alpm_db_get_pkgcache` belong to libalpm and
/// are never wrapped.
namespace dunefold::pacman {

struct AlpmRelease {
    void operator()(alpm_handle_t* handle) const noexcept { alpm_release(handle); }
};
/// One libalpm handle, released with everything it registered.
using AlpmHandle = std::unique_ptr<alpm_handle_t, AlpmRelease>;

/// An initialised transaction on a handle that outlives it; released when
/// the owner goes away.
class AlpmTransaction {
public:
    explicit AlpmTransaction(alpm_handle_t* handle) : m_handle(handle) {}
    ~AlpmTransaction() { release(); }
    AlpmTransaction(const AlpmTransaction&) = delete;
    AlpmTransaction& operator=(const AlpmTransaction&) = delete;

    void release() noexcept {
        if (m_handle != nullptr) {
            alpm_trans_release(m_handle);
            m_handle = nullptr;
        }
    }

private:
    alpm_handle_t* m_handle;
};

struct AlpmFreeStringList {
    void operator()(alpm_list_t* list) const noexcept {
        alpm_list_free_inner(list, std::free);
        alpm_list_free(list);
    }
};
/// A list the caller owns whose elements are plain `malloc`ed strings, such as
/// the results of `alpm_pkg_compute_requiredby` and `..._optionalfor`.
using AlpmStringList = std::unique_ptr<alpm_list_t, AlpmFreeStringList>;

}  // namespace dunefold::pacman
