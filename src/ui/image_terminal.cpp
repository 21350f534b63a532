/*
 * Finds out which image protocol the terminal supports. detect_image_backend opens the terminal
 * and calls query_terminal only when the program is in the terminal's foreground group.
 * query_terminal enters RawMode, writes all queries together and reads until the device-attributes
 * answer arrives or the deadline passes. parse_terminal_answers then picks the Sixel flag, the
 * kitty status and the cell size out of the bytes received. choose_backend turns these answers,
 * the window's pixel size and TERM_PROGRAM into an ImageBackend.
 */
#include "ui/image_terminal.hpp"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace dunefold::ui {

namespace {

constexpr std::string_view k_kitty_query = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view k_cell_size_query = "\x1b[16t";
constexpr std::string_view k_device_attributes_query = "\x1b[c";
// The device attributes come last in the combined queries, because their answer marks the end of
// the replies. A change to one of the three pieces must also be made here.
constexpr std::string_view k_all_queries = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[c";

std::string system_error(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

// Raw input without echo for the time the answers are read. The signals that
// would end or stop the program are held back meanwhile, so that none of them
// can leave the terminal without echo; they arrive once the mode is restored.
class RawMode {
public:
    // Signals are blocked before the mode is read or changed, and each step sets its flag only
    // after it succeeds, so the destructor undoes exactly the steps done. On an early failure
    // return, the unique_ptr's destructor restores them.
    static util::Result<std::unique_ptr<RawMode>> enter(int fd) {
        auto raw = std::unique_ptr<RawMode>(new RawMode(fd));
        sigset_t held;
        sigemptyset(&held);
        for (const int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP}) {
            sigaddset(&held, sig);
        }
        if (::pthread_sigmask(SIG_BLOCK, &held, &raw->m_old_mask) != 0) {
            return util::failure("cannot hold back signals");
        }
        raw->m_mask_changed = true;
        if (::tcgetattr(fd, &raw->m_old_mode) != 0) {
            return util::failure(system_error("cannot read the terminal mode"));
        }
        termios mode = raw->m_old_mode;
        mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        // VMIN and VTIME of 0 make read return at once with whatever is buffered, possibly
        // nothing; the waiting is left to poll in query_terminal.
        mode.c_cc[VMIN] = 0;
        mode.c_cc[VTIME] = 0;
        if (::tcsetattr(fd, TCSANOW, &mode) != 0) {
            return util::failure(system_error("cannot switch the terminal to raw input"));
        }
        raw->m_mode_changed = true;
        return raw;
    }

    // The mode is restored before the signal mask, so a held-back signal delivered on unblocking
    // finds the terminal echoing again.
    ~RawMode() {
        if (m_mode_changed) {
            ::tcsetattr(m_fd, TCSANOW, &m_old_mode);
        }
        if (m_mask_changed) {
            ::pthread_sigmask(SIG_SETMASK, &m_old_mask, nullptr);
        }
    }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

private:
    explicit RawMode(int fd) : m_fd(fd) {}

    int m_fd;
    termios m_old_mode{};
    sigset_t m_old_mask{};
    bool m_mode_changed = false;
    bool m_mask_changed = false;
};

// Loops over partial writes; a write of 0 bytes counts as an error so the loop cannot spin.
util::Status write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return util::failure(system_error("cannot write to the terminal"));
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return util::success();
}

// Accepts only a non-empty run of digits that fills the whole text and fits in unsigned; "12x", ""
// and out-of-range values give absent.
std::optional<unsigned> parse_number(std::string_view text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// A control sequence answer "ESC [ <params> <final>" whose parameters start
// with `lead` (may be empty); returns the parameters after the lead, or
// absent when no complete one is in `bytes`.
std::optional<std::string_view> find_csi_answer(std::string_view bytes, std::string_view lead, char final_byte) {
    // For example, "\x1b[?62;4c" with lead "?" and final 'c' yields "62;4". A candidate that does
    // not match, or that ends before its final byte, is skipped by moving past its ESC [.
    std::size_t pos = 0;
    while ((pos = bytes.find("\x1b[", pos)) != std::string_view::npos) {
        std::size_t i = pos + 2;
        if (bytes.substr(i, lead.size()) == lead) {
            i += lead.size();
            const std::size_t start = i;
            while (i < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[i])) || bytes[i] == ';')) {
                ++i;
            }
            if (i < bytes.size() && bytes[i] == final_byte) {
                return bytes.substr(start, i - start);
            }
        }
        pos += 2;
    }
    return std::nullopt;
}

}  // namespace

std::string_view terminal_queries() {
    static_assert(k_all_queries.size() ==
                  k_kitty_query.size() + k_cell_size_query.size() + k_device_attributes_query.size());
    return k_all_queries;
}

TerminalAnswers parse_terminal_answers(std::string_view bytes) {
    TerminalAnswers answers;
    if (auto attributes = find_csi_answer(bytes, "?", 'c')) {
        answers.complete = true;
        for (const auto param : split(*attributes, ';')) {
            // Any parameter equal to 4 sets sixel, so "62;4" does; split keeps empty parts, and
            // those parse as absent and are not counted.
            if (parse_number(param) == 4u) {
                answers.sixel = true;
            }
        }
    }
    // "ESC _ G i=31 ; <status> ESC \": the status is OK or an error text.
    constexpr std::string_view k_kitty_lead = "\x1b_Gi=31;";
    if (const std::size_t pos = bytes.find(k_kitty_lead); pos != std::string_view::npos) {
        const std::size_t start = pos + k_kitty_lead.size();
        const std::size_t end = bytes.find("\x1b\\", start);
        if (end != std::string_view::npos) {
            answers.kitty = bytes.substr(start, end - start) == "OK";
        }
    }
    if (auto report = find_csi_answer(bytes, "6;", 't')) {
        const auto parts = split(*report, ';');
        // The report is "6;<height>;<width>", so after the lead the height comes first:
        // "\x1b[6;20;10t" gives CellSize{10, 20}. A zero, missing or extra value leaves cell_size
        // absent.
        if (parts.size() == 2) {
            const auto height = parse_number(parts[0]);
            const auto width = parse_number(parts[1]);
            if (height && width && *height > 0 && *width > 0) {
                answers.cell_size = CellSize{*width, *height};
            }
        }
    }
    return answers;
}

util::Result<TerminalAnswers> query_terminal(int tty_fd, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // The deadline is taken before entering raw mode and writing, so the timeout bounds the whole
    // exchange.
    const auto deadline = Clock::now() + timeout;
    auto raw = RawMode::enter(tty_fd);
    if (!raw) {
        return util::failure(raw.error());
    }
    if (auto written = write_all(tty_fd, terminal_queries()); !written) {
        return util::failure(written.error());
    }
    std::string received;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd pfd{tty_fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return util::failure(system_error("cannot wait for the terminal"));
        }
        if (ready == 0) {
            break;
        }
        char buffer[256];
        const ssize_t n = ::read(tty_fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n < 0) {
            return util::failure(system_error("cannot read from the terminal"));
        }
        // With VMIN 0, a read of 0 bytes means nothing was buffered; only a hangup or error ends
        // the loop, otherwise polling resumes.
        if (n == 0) {
            if (pfd.revents & (POLLHUP | POLLERR)) {
                break;
            }
            continue;
        }
        received.append(buffer, static_cast<std::size_t>(n));
        // Stops as soon as the device attributes arrive, since they were asked last. On timeout
        // the loop just ends, and whatever arrived is still parsed.
        if (find_csi_answer(received, "?", 'c')) {
            break;
        }
    }
    return parse_terminal_answers(received);
}

std::optional<ImageBackend> choose_backend(const TerminalAnswers& answers, std::optional<CellSize> window_cell,
                                           const std::optional<std::string>& term_program) {
    // The window size wins over the reported cell size; with neither, the cell is 0 by 0.
    const CellSize cell = window_cell ? *window_cell : answers.cell_size.value_or(CellSize{});
    if (answers.sixel) {
        return ImageBackend{ImageProtocol::Sixel, cell};
    }
    if (answers.kitty) {
        return ImageBackend{ImageProtocol::Kitty, cell};
    }
    if (term_program && *term_program == "iTerm.app") {
        return ImageBackend{ImageProtocol::Iterm, cell};
    }
    return std::nullopt;
}

util::Result<std::optional<ImageBackend>> detect_image_backend(const std::optional<std::string>& term_program,
                                                               const char* tty_path,
                                                               std::chrono::milliseconds timeout) {
    const Fd tty(::open(tty_path, O_RDWR | O_NOCTTY | O_CLOEXEC));
    // A failed open gives -1, which also counts as not foreground, so with no terminal only
    // TERM_PROGRAM can choose iTerm.
    const bool foreground = tty.get() >= 0 && ::tcgetpgrp(tty.get()) == ::getpgrp();
    if (!foreground) {
        return choose_backend(TerminalAnswers{}, std::nullopt, term_program);
    }
    auto answers = query_terminal(tty.get(), timeout);
    if (!answers) {
        return util::failure(answers.error());
    }
    std::optional<CellSize> window_cell;
    winsize size{};
    // The pixel sizes must be at least the column and row counts, so each cell is at least one
    // pixel. Terminals that report 0 pixels fall back to the answered cell size. For example, 1280
    // by 720 pixels over 80 by 24 cells gives 16 by 30.
    if (::ioctl(tty.get(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
        size.ws_xpixel >= size.ws_col && size.ws_ypixel >= size.ws_row) {
        window_cell = CellSize{static_cast<unsigned>(size.ws_xpixel / size.ws_col),
                               static_cast<unsigned>(size.ws_ypixel / size.ws_row)};
    }
    return choose_backend(answers.value(), window_cell, term_program);
}

}  // namespace dunefold::ui
