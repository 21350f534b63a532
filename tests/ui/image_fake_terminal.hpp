#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace dunefold::test {

/// How the fake terminal answers the image queries. An absent answer is never
/// sent (the query is ignored).
struct FakeTerminal {
    /// Parameters of the device-attributes answer, e.g. "63;1;2;4".
    std::optional<std::string> device_attributes;
    /// Status of the kitty graphics answer: "OK" or an error text.
    std::optional<std::string> kitty_status;
    /// The cell-size report as "height;width".
    std::optional<std::string> cell_report;
    /// The window size in pixels given to the pseudo-terminal (columns and
    /// rows are 80 x 24).
    unsigned short pixel_width = 0;
    unsigned short pixel_height = 0;
};

/// How a child run on a fake terminal went.
struct FakeTerminalRun {
    /// What the child function returned.
    std::string result;
    /// Every byte the child wrote to the terminal.
    std::string terminal_input;
    /// From the start of the child until its result arrived.
    std::chrono::milliseconds elapsed{0};
    /// The signal that ended the child, if one did.
    std::optional<int> signal;
    /// The terminal's echo and canonical input were on after the child ended.
    bool terminal_restored = false;
    bool timed_out = false;
};

/// Runs `child` in a new process whose controlling terminal is a fresh
/// pseudo-terminal played by `terminal`: the queries it writes are answered as
/// configured. With `in_background`, `child` runs in a process group that is
/// not the terminal's foreground group. With `interrupt_after`, SIGINT is sent
/// to the child that long after its first query arrived.
FakeTerminalRun run_on_fake_terminal(const FakeTerminal& terminal, const std::function<std::string()>& child,
                                     bool in_background = false,
                                     std::optional<std::chrono::milliseconds> interrupt_after = std::nullopt);

}  // namespace dunefold::test
