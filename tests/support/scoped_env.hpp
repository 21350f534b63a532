#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dunefold::test {

/// Changes environment variables of this process and restores every one of
/// them when it goes away. Not for use while other threads read the
/// environment.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    /// Sets `name` to `value`, or removes it when `value` is absent.
    void set(const std::string& name, const std::optional<std::string>& value);

private:
    struct Saved {
        std::string name;
        std::optional<std::string> value;
    };
    std::vector<Saved> m_saved;
};

}  // namespace dunefold::test
