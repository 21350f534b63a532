#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace dunefold::util {

/// One animated progress line on standard error: a braille frame in cyan, a
/// blank, an optional fixed prefix and the current message. It draws only when
/// standard error is a terminal; otherwise every operation still succeeds and
/// nothing is written. A ticker thread advances the frame every 80 ms.
///
/// The creator owns the spinner; other code receives a `Spinner*` (possibly
/// null) and may only call `set_message`.
class Spinner {
public:
    virtual ~Spinner() = default;
    Spinner() = default;
    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;

    /// Replaces the message; the next redraw shows it.
    virtual void set_message(std::string message) = 0;

    /// Stops the ticker and erases the line, leaving the cursor at the start of
    /// the now empty line. Called once by the owner; the destructor does it
    /// too if the owner did not.
    virtual void finish_and_clear() = 0;
};

/// Starts a spinner with the template "{spinner:.cyan} {msg}", or, with a
/// prefix, "{spinner:.cyan} " + prefix + "{msg}" (the sync spinner passes
/// "Syncing databases: ").
std::unique_ptr<Spinner> new_spinner(std::string message, std::string_view prefix = {});

}  // namespace dunefold::util
