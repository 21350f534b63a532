#include "pacman/upgrade_session.hpp"

#include "pacman/upgrade_reader.hpp"
#include "pacman/upgrade_terminal.hpp"
#include "util/fd_write.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <thread>

namespace dunefold::pacman {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t k_read_chunk = 1024;
constexpr int k_retry_pause_ms = 10;
// How long pacman must stay silent before a waiting partial line is taken
// for a question (pacman writes a question and its cursor sequence at once).
constexpr auto k_quiet_period = 300ms;
constexpr int k_answer_poll_ms = 100;
// pacman empties its terminal's input right after printing a question and
// only then reads the answer, so input that reaches it sooner is lost. What
// goes to pacman waits until its latest output is at least this old.
constexpr auto k_settle_period = 60ms;
constexpr char k_default_eof_char = '\x04';


class UpgradeSession {
public:
    UpgradeSession(PtyProcess& pacman, SignalRelay& signals, UserStreams streams)
        : m_pacman(pacman),
          m_signals(signals),
          m_streams(streams),
          m_input_is_terminal(isatty(streams.input) == 1),
          m_reader(UpgradeIo{
              [this](std::string_view text) { util::write_all(m_streams.output, text); },
              [this](bool give_up_on_output) { return read_answer(give_up_on_output); },
              [this](std::string_view line) { send_answer(line); },
              [this]() { send_end_of_input(); },
          }) {}

    void run();

private:
    void handle_signals();
    bool pacman_running();
    // Waits up to `timeout_ms` for output, signals or (in pass-through) keys.
    void wait_for_activity(int timeout_ms);
    void relay_input();
    Answer read_answer(bool give_up_on_output);
    void send_answer(std::string_view line);
    void send_end_of_input();
    void set_pacman_echo(bool on);
    // Sleeps until pacman's latest output is `k_settle_period` old.
    void let_pacman_settle() const;

    PtyProcess& m_pacman;
    SignalRelay& m_signals;
    UserStreams m_streams;
    bool m_input_is_terminal;
    UpgradeReader m_reader;
    bool m_input_open = true;
    bool m_restore_echo = false;
    std::optional<RawInputMode> m_raw_input;
    Clock::time_point m_last_output = Clock::now();
};

void UpgradeSession::let_pacman_settle() const {
    const auto since = Clock::now() - m_last_output;
    if (since < k_settle_period) {
        std::this_thread::sleep_for(k_settle_period - since);
    }
}

void UpgradeSession::handle_signals() {
    for (int sig : m_signals.take()) {
        if (sig == SIGWINCH) {
            if (auto size = user_terminal_size()) {
                m_pacman.set_window_size(size->columns, size->rows);
            }
        } else if (auto forwarded = signal_for_pacman(sig)) {
            // Never signal a pid that has been reaped and may be reused.
            if (!m_pacman.exit_status() && m_pacman.pid() > 0) {
                ::kill(-m_pacman.pid(), *forwarded);
            }
        }
    }
}

bool UpgradeSession::pacman_running() { return m_pacman.is_alive() == PtyProcess::Alive::Yes; }

void UpgradeSession::relay_input() {
    std::array<char, k_read_chunk> buffer{};
    ssize_t n = ::read(m_streams.input, buffer.data(), buffer.size());
    if (n > 0) {
        let_pacman_settle();
        m_pacman.write_bytes(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        m_input_open = false;
    }
}

void UpgradeSession::wait_for_activity(int timeout_ms) {
    std::array<pollfd, 3> fds{
        pollfd{m_pacman.master_fd(), POLLIN, 0},
        pollfd{m_signals.fd(), POLLIN, 0},
        pollfd{m_reader.pass_through() && m_input_open ? m_streams.input : -1, POLLIN, 0},
    };
    if (poll(fds.data(), fds.size(), timeout_ms) <= 0) {
        return;
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
        relay_input();
    }
}

Answer UpgradeSession::read_answer(bool give_up_on_output) {
    std::string line;
    auto finished_line = [&](Answer::Kind otherwise) {
        return line.empty() ? Answer{otherwise, {}} : Answer{Answer::Kind::Line, line};
    };
    for (;;) {
        handle_signals();
        if (!pacman_running()) {
            return {Answer::Kind::Abandoned, {}};
        }
        if (!m_input_open) {
            return finished_line(Answer::Kind::EndOfInput);
        }
        std::array<pollfd, 3> fds{
            pollfd{m_streams.input, POLLIN, 0},
            pollfd{m_signals.fd(), POLLIN, 0},
            pollfd{give_up_on_output ? m_pacman.master_fd() : -1, POLLIN, 0},
        };
        if (poll(fds.data(), fds.size(), k_answer_poll_ms) <= 0) {
            continue;
        }
        if (fds[2].fd >= 0 && (fds[2].revents & POLLIN) != 0) {
            return {Answer::Kind::Abandoned, {}};
        }
        if (fds[0].revents == 0) {
            continue;
        }
        // One byte at a time, so nothing after the line is taken from input.
        char c = 0;
        ssize_t n = ::read(m_streams.input, &c, 1);
        if (n == 1) {
            if (c == '\n') {
                return {Answer::Kind::Line, line};
            }
            line.push_back(c);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            m_input_open = false;
        }
    }
}

void UpgradeSession::set_pacman_echo(bool on) {
    termios mode{};
    if (tcgetattr(m_pacman.master_fd(), &mode) != 0) {
        return;
    }
    if (on) {
        mode.c_lflag |= ECHO;
    } else {
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    }
    tcsetattr(m_pacman.master_fd(), TCSANOW, &mode);
}

void UpgradeSession::send_answer(std::string_view line) {
    // The user's terminal has already echoed the answer; pacman's terminal
    // would show it a second time. Its echo comes back once pacman, having
    // read the answer, writes again.
    if (m_input_is_terminal) {
        set_pacman_echo(false);
        m_restore_echo = true;
    }
    let_pacman_settle();
    m_pacman.send_line(line);
}

void UpgradeSession::send_end_of_input() {
    termios mode{};
    char eof = k_default_eof_char;
    if (tcgetattr(m_pacman.master_fd(), &mode) == 0 && mode.c_cc[VEOF] != 0) {
        eof = static_cast<char>(mode.c_cc[VEOF]);
    }
    let_pacman_settle();
    m_pacman.write_bytes(std::string_view(&eof, 1));
}

void UpgradeSession::run() {
    std::fflush(stdout);
    bool finished = false;
    auto last_output = Clock::now();
    bool quiet_handled = false;
    for (;;) {
        handle_signals();
        if (!finished && !pacman_running()) {
            finished = true;
        }
        PtyProcess::ReadResult chunk = m_pacman.read_now(k_read_chunk);
        if (chunk.status == PtyProcess::ReadStatus::Data) {
            if (m_restore_echo) {
                set_pacman_echo(true);
                m_restore_echo = false;
            }
            m_last_output = Clock::now();
            m_reader.feed(chunk.bytes);
            last_output = Clock::now();
            quiet_handled = false;
            if (m_reader.pass_through() && !m_raw_input) {
                m_raw_input.emplace(m_streams.input);
            }
            continue;
        }
        if (chunk.status == PtyProcess::ReadStatus::Error) {
            break;
        }
        if (finished) {
            break;
        }
        if (chunk.status == PtyProcess::ReadStatus::Eof) {
            // pacman's side of the terminal is closed; it is about to be reaped.
            poll(nullptr, 0, k_retry_pause_ms);
            continue;
        }
        wait_for_activity(k_retry_pause_ms);
        if (!quiet_handled && Clock::now() - last_output >= k_quiet_period) {
            quiet_handled = true;
            if (m_reader.has_partial_line()) {
                m_reader.on_quiet();
                last_output = Clock::now();
            } else if (m_reader.pass_through() && !m_input_open) {
                send_end_of_input();
            }
        }
    }
    m_reader.finish();
    util::write_all(m_streams.output, "\x1b[0m");
    m_raw_input.reset();
}

}  // namespace

void run_upgrade_session(PtyProcess& pacman, SignalRelay& signals, UserStreams streams) {
    UpgradeSession session(pacman, signals, streams);
    session.run();
}

}  // namespace dunefold::pacman
