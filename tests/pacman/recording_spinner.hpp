/*
 * Test double for util::Spinner that keeps each set_message text in call order under a mutex.
 * Other threads may report through it while a test later reads the list.
 */
#pragma once

#include "util/spinner.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace dunefold::pacman::testing {

/// A spinner that only remembers the messages it was given.
class RecordingSpinner : public util::Spinner {
public:
    void set_message(std::string message) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_messages.push_back(std::move(message));
    }
    // Nothing is drawn, so there is nothing to clear, and the recorded messages stay.
    void finish_and_clear() override {}
    [[nodiscard]] std::vector<std::string> messages() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        // A copy is returned under the lock, so the caller never sees the vector change during a
        // concurrent set_message.
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

}  // namespace dunefold::pacman::testing
