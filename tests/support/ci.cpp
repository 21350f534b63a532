/*
 * Environment checks behind the skip-or-fail macros.
 */
#include "support/ci.hpp"

#include "support/process.hpp"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace dunefold::test {

bool running_in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

bool running_as_root() { return ::geteuid() == 0; }

bool can_unshare_mount() {
    // Runs the unshare probe once per process and caches whether it exited with 0.
    static const bool available = [] {
        const ProcessResult r = run_process({"unshare", "--mount", "true"});
        return r.exit_code == 0;
    }();
    return available;
}

}  // namespace dunefold::test
