#pragma once

#include "ui/image_backend.hpp"
#include "util/result.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace dunefold::ui {

/// What the terminal said about itself in answer to the queries.
struct TerminalAnswers {
    /// The primary device attributes announce Sixel graphics.
    bool sixel = false;
    /// The kitty graphics query was answered with OK.
    bool kitty = false;
    /// The cell size in pixels, when the terminal reported it.
    std::optional<CellSize> cell_size;
    /// The device-attributes answer arrived (terminals answer in order, so
    /// nothing else is coming after it).
    bool complete = false;
};

/// How long a terminal may take to answer all queries together.
inline constexpr std::chrono::milliseconds k_terminal_answer_timeout{300};

/// The queries sent to the terminal: the kitty graphics query, the cell size
/// report (CSI 16 t) and, last, the primary device attributes (CSI c).
std::string_view terminal_queries();

/// Reads the answers out of the bytes a terminal sent back; bytes that are no
/// answer (typed keys) are ignored.
TerminalAnswers parse_terminal_answers(std::string_view bytes);

/// Sends the queries on `tty_fd` with the terminal switched to raw input
/// without echo, and collects the answers until the device attributes arrive
/// or `timeout` has passed. The terminal's mode is restored on every path;
/// the signals that end or stop the program are held back meanwhile.
util::Result<TerminalAnswers> query_terminal(int tty_fd, std::chrono::milliseconds timeout = k_terminal_answer_timeout);

/// Picks the protocol, in this order: Sixel when announced, kitty when its
/// query was answered, iTerm when TERM_PROGRAM is "iTerm.app". The cell size
/// comes from the terminal's window size, else from its report.
std::optional<ImageBackend> choose_backend(const TerminalAnswers& answers, std::optional<CellSize> window_cell,
                                           const std::optional<std::string>& term_program);

/// The whole check on the terminal at `tty_path`. When it cannot be opened
/// (no terminal) or the program is not in its foreground process group (a
/// background job would be stopped for touching it), nothing is asked and
/// only TERM_PROGRAM decides. An error when asking the terminal failed.
util::Result<std::optional<ImageBackend>> detect_image_backend(
    const std::optional<std::string>& term_program, const char* tty_path = "/dev/tty",
    std::chrono::milliseconds timeout = k_terminal_answer_timeout);

}  // namespace dunefold::ui
