#include "util/spinner.hpp"

#include "util/fd_write.hpp"
#include "util/terminal.hpp"
#include "util/utf8.hpp"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace dunefold::util {

namespace {

constexpr std::array<std::string_view, 29> k_frames = {
    "\u2801", "\u2801", "\u2809", "\u2819", "\u281a", "\u2812", "\u2802", "\u2802", "\u2812", "\u2832",
    "\u2834", "\u2824", "\u2804", "\u2804", "\u2824", "\u2820", "\u2820", "\u2824", "\u2826", "\u2816",
    "\u2812", "\u2810", "\u2810", "\u2812", "\u2813", "\u280b", "\u2809", "\u2808", "\u2808",
};
constexpr std::chrono::milliseconds k_tick{80};
constexpr std::string_view k_clear_line = "\r\x1b[2K";


// Text for the terminal: invalid UTF-8 becomes replacement characters.
std::string valid_text(std::string text) {
    return is_valid_utf8(text) ? std::move(text) : decode_utf8_lossy(text);
}

// The first `limit` characters of valid UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t limit) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == limit) {
                return text.substr(0, i);
            }
            ++chars;
        }
    }
    return text;
}

// Draws on standard error when it is a terminal. The ticker thread redraws
// once per tick (so at most one redraw per 80 ms); set_message only stores.
class TerminalSpinner final : public Spinner {
public:
    TerminalSpinner(std::string message, std::string_view prefix)
        : m_prefix(decode_utf8_lossy(prefix)), m_message(valid_text(std::move(message))) {
        if (::isatty(STDERR_FILENO) != 1) {
            return;
        }
        m_colored = terminal_supports_color(STDERR_FILENO);
        m_drawing = true;
        draw();
        m_ticker = std::thread([this] { tick_loop(); });
    }

    ~TerminalSpinner() override { finish_and_clear(); }

    void set_message(std::string message) override {
        std::lock_guard lock(m_mutex);
        m_message = valid_text(std::move(message));
    }

    void finish_and_clear() override {
        {
            std::lock_guard lock(m_mutex);
            if (m_finished) {
                return;
            }
            m_finished = true;
        }
        m_wake.notify_all();
        if (m_ticker.joinable()) {
            m_ticker.join();
        }
        if (m_drawing) {
            write_all(STDERR_FILENO, k_clear_line);
        }
    }

private:
    void tick_loop() {
        std::unique_lock lock(m_mutex);
        while (!m_finished) {
            if (m_wake.wait_for(lock, k_tick, [this] { return m_finished; })) {
                break;
            }
            m_frame = (m_frame + 1) % k_frames.size();
            lock.unlock();
            draw();
            lock.lock();
        }
    }

    // Replaces the line in place: frame, blank, prefix and message, cut to
    // the terminal's width so that the line never wraps.
    void draw() {
        std::lock_guard lock(m_mutex);
        if (m_finished) {
            return;
        }
        const std::string text = m_prefix + m_message;
        std::string_view text_view = text;
        if (const auto size = terminal_size(STDERR_FILENO); size && size->cols > 3) {
            text_view = first_chars(text_view, size->cols - 3u);
        }
        std::string line(1, '\r');
        line.append(m_colored ? "\x1b[36m" : "");
        line.append(k_frames[m_frame]);
        line.append(m_colored ? "\x1b[0m " : " ");
        line.append(text_view);
        line.append("\x1b[K");
        // Written under the lock so that finishing never overtakes a draw.
        write_all(STDERR_FILENO, line);
    }

    const std::string m_prefix;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_message;
    std::size_t m_frame = 0;
    bool m_finished = false;
    bool m_drawing = false;
    bool m_colored = false;
    std::thread m_ticker;
};

}  // namespace

std::unique_ptr<Spinner> new_spinner(std::string message, std::string_view prefix) {
    return std::make_unique<TerminalSpinner>(std::move(message), prefix);
}

}  // namespace dunefold::util
