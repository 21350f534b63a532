#pragma once

#include "support/scoped_env.hpp"

#include <optional>
#include <string>

namespace dunefold::test {

/// Sets (or, with no value, removes) one environment variable for the
/// lifetime of the object and restores the old state afterwards.
class EnvGuard {
public:
    EnvGuard(const std::string& name, const std::optional<std::string>& value) { m_env.set(name, value); }

private:
    ScopedEnv m_env;
};

}  // namespace dunefold::test
