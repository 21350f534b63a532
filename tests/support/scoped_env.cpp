/*
 * Each set records the variable's earlier value before changing it, and the destructor replays
 * those records in reverse order, so a variable set twice ends at its value from before the first
 * set.
 */
#include "support/scoped_env.hpp"

#include <cstdlib>

namespace dunefold::test {

void ScopedEnv::set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    m_saved.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->value) {
            ::setenv(it->name.c_str(), it->value->c_str(), 1);
        } else {
            ::unsetenv(it->name.c_str());
        }
    }
}

}  // namespace dunefold::test
