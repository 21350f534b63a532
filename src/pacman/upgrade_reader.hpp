#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dunefold::pacman {

/// The user's reply to a question, as read from standard input.
struct Answer {
    enum class Kind {
        Line,        // a line (its text without the line end)
        EndOfInput,  // standard input ended or failed before a line came
        Abandoned,   // pacman ended, or went on writing, before the user answered
    };
    Kind kind = Kind::Abandoned;
    std::string text;
};

/// What the upgrade reader does outside itself.
struct UpgradeIo {
    /// Writes text to standard output and flushes it (failures ignored).
    std::function<void(std::string_view)> print;
    /// Waits for the user's reply. With `give_up_on_output`, stops waiting
    /// (Abandoned) as soon as pacman writes again.
    std::function<Answer(bool give_up_on_output)> read_answer;
    /// Sends a line ("text\n") to pacman (failures ignored).
    std::function<void(std::string_view)> send_line;
    /// Tells pacman that input has ended, so its question reads end of file
    /// (pacman then takes the default of a numbered choice and "no" for a
    /// yes/no question).
    std::function<void()> send_end_of_input;
};

/// Reads pacman's -Su output. It starts line by line: finished lines are shown
/// when `should_show_line` accepts them, carriage returns are dropped, and a
/// partial line that `is_question` recognises is shown (after "\n\n" for the
/// installation question) and answered with the user's trimmed line. From the
/// chunk after that first answer on, output passes through unchanged.
///
/// A partial line that matches no question rule but after which pacman stays
/// silent (`on_quiet`) is also shown and answered; that answer does not end
/// the line-by-line mode, since pacman's own installation question may follow.
class UpgradeReader {
public:
    explicit UpgradeReader(UpgradeIo io) : m_io(std::move(io)) {}

    /// One chunk as read from pacman's terminal; decoded on its own as UTF-8
    /// (an invalid or split sequence becomes U+FFFD) in line-by-line mode.
    void feed(std::string_view chunk);

    /// pacman has written nothing for a while and still runs: a partial line
    /// that would be shown is taken for a question.
    void on_quiet();

    /// After the last chunk: shows what is left of the line read line by line.
    void finish();

    [[nodiscard]] bool pass_through() const { return m_pass_through; }
    /// Whether line-by-line mode holds an unfinished line.
    [[nodiscard]] bool has_partial_line() const { return !m_pass_through && !m_line.empty(); }

private:
    // Shows the partial line if it is to be shown, asks the user and answers
    // pacman; returns whether the reply ends the line-by-line mode.
    bool answer(bool give_up_on_output);

    UpgradeIo m_io;
    std::string m_line;
    bool m_pass_through = false;
};

}  // namespace dunefold::pacman
