#pragma once

#include <gtest/gtest.h>

#include <string>

namespace dunefold::test {

/// Whether the tests run in continuous integration (CI=true), where a test
/// that cannot run is a failure, not a skip.
bool running_in_ci();

/// Whether the process runs as root (effective uid 0).
bool running_as_root();

/// Whether this process may create a private mount namespace
/// (`unshare --mount` works).
bool can_unshare_mount();

}  // namespace dunefold::test

/// Ends the current test when it cannot run here: skipped with `reason`
/// outside CI, failed with `reason` when CI=true. Use in the test body.
#define DUNEFOLD_SKIP_OR_FAIL(reason)                                                 \
    do {                                                                              \
        if (::dunefold::test::running_in_ci()) {                                      \
            FAIL() << "cannot run in CI: " << (reason);                               \
        } else {                                                                      \
            GTEST_SKIP() << (reason);                                                 \
        }                                                                             \
    } while (false)

/// Skips (outside CI) or fails (CI=true) unless the process runs as root.
#define DUNEFOLD_REQUIRE_ROOT_OR_SKIP(reason)                                         \
    do {                                                                              \
        if (!::dunefold::test::running_as_root()) {                                   \
            DUNEFOLD_SKIP_OR_FAIL(std::string("needs root: ") + (reason));            \
        }                                                                             \
    } while (false)

/// Skips (outside CI) or fails (CI=true) unless the process is root and may
/// create a private mount namespace.
#define DUNEFOLD_REQUIRE_MOUNT_NAMESPACE_OR_SKIP(reason)                              \
    do {                                                                              \
        DUNEFOLD_REQUIRE_ROOT_OR_SKIP(reason);                                        \
        if (!::dunefold::test::can_unshare_mount()) {                                 \
            DUNEFOLD_SKIP_OR_FAIL(std::string("needs a mount namespace: ") + (reason)); \
        }                                                                             \
    } while (false)
