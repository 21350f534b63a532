/*
 * Tests the terminal spinner by pointing standard error at a pseudo-terminal and parsing what
 * arrives there. parse_draws splits the captured bytes into redraws, which are checked against the
 * expected frame sequence and message text, and reports whether the output ends with a whole-line
 * erase. The wait helpers poll the pty until enough redraws or a given text have arrived, each
 * bounded by ten seconds. When standard error is a plain file, the spinner must write nothing at
 * all.
 */
#include "util/spinner.hpp"

#include "support/pty_harness.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dunefold::util {
namespace {

using namespace std::chrono_literals;

// The frame sequence the spinner is expected to cycle through. Draw i must show k_frames[i % 29],
// so the draw at index 29 wraps back to the first entry.
const std::vector<std::string> k_frames = {
    "\u2801", "\u2801", "\u2809", "\u2819", "\u281a", "\u2812", "\u2802", "\u2802", "\u2812", "\u2832",
    "\u2834", "\u2824", "\u2804", "\u2804", "\u2824", "\u2820", "\u2820", "\u2824", "\u2826", "\u2816",
    "\u2812", "\u2810", "\u2810", "\u2812", "\u2813", "\u280b", "\u2809", "\u2808", "\u2808",
};

// Splits terminal output into the redraws: each starts with "\r" and shows a
// cyan frame, a blank and the message, then erases the rest of the line.
struct Draw {
    std::string frame;
    std::string text;
};

// Parsing stops at the first byte that does not begin a redraw. *clean becomes false if a redraw
// lacks its frame end or its line erase, or if anything but a final "\r\x1b[2K" follows the last
// redraw.
std::vector<Draw> parse_draws(const std::string& output, bool* clean) {
    std::vector<Draw> draws;
    *clean = true;
    const std::string start = "\r\x1b[36m";
    std::size_t pos = 0;
    while (pos < output.size()) {
        if (output.compare(pos, start.size(), start) != 0) {
            break;
        }
        // Both searches start at pos. A frame end found only past this line's erase belongs to a
        // later redraw, and the frame_end > line_end check catches it.
        const std::size_t frame_end = output.find("\x1b[0m ", pos);
        const std::size_t line_end = output.find("\x1b[K", pos);
        if (frame_end == std::string::npos || line_end == std::string::npos || frame_end > line_end) {
            *clean = false;
            return draws;
        }
        // The frame lies between the colour start and "\x1b[0m " (5 bytes), and the text lies
        // between that and "\x1b[K".
        draws.push_back({output.substr(pos + start.size(), frame_end - pos - start.size()),
                         output.substr(frame_end + 5, line_end - frame_end - 5)});
        // Skips the 3-byte erase sequence to reach the next redraw.
        pos = line_end + 3;
    }
    *clean = output.substr(pos) == "\r\x1b[2K";
    return draws;
}

class SpinnerOnTerminal : public ::testing::Test {
protected:
    // Runs `body` with standard error on a fresh pseudo-terminal and returns
    // what reached the terminal.
    template <typename Body>
    std::string on_terminal(Body body) {
        test::PtyPair pty(24, 80);
        {
            test::RedirectFd redirect(STDERR_FILENO, pty.slave());
            body();
        }
        pty.close_slave();
        return pty.drain();
    }

    // Runs before each test so colour is on and no colour variable from the outer environment
    // changes the escapes that parse_draws expects.
    void SetUp() override {
        ::setenv("TERM", "xterm-256color", 1);
        ::unsetenv("NO_COLOR");
        ::unsetenv("CLICOLOR");
        ::unsetenv("CLICOLOR_FORCE");
    }
};

// Waits (bounded) until the spinner has drawn at least `count` times.
void wait_for_draws(test::PtyPair& pty, std::string& seen, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::size_t draws = 0;
    while (draws < count && std::chrono::steady_clock::now() < deadline) {
        seen += pty.drain(200ms, 50ms);
        draws = 0;
        // Counts every carriage return in everything seen so far, since each redraw starts with
        // one. The count is redone from scratch after each drain.
        for (std::size_t p = seen.find('\r'); p != std::string::npos; p = seen.find('\r', p + 1)) {
            ++draws;
        }
    }
}

// Waits (bounded) until `text` has been drawn.
void wait_for_text(test::PtyPair& pty, std::string& seen, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        seen += pty.drain(200ms, 50ms);
    }
}

TEST_F(SpinnerOnTerminal, FramesAdvanceInOrderAndTheLineIsClearedAtTheEnd) {
    test::PtyPair pty(24, 80);
    std::string seen;
    {
        test::RedirectFd redirect(STDERR_FILENO, pty.slave());
        auto spinner = new_spinner("Gathering stats");
        // Waiting for four draws before changing the message ensures several frames are checked
        // with the first text.
        wait_for_draws(pty, seen, 4);
        spinner->set_message("Checking mirror last sync");
        wait_for_text(pty, seen, "Checking mirror last sync");
        spinner->finish_and_clear();
        // Nothing more once finished, not even from the ticker.
        std::this_thread::sleep_for(200ms);
    }
    pty.close_slave();
    seen += pty.drain();

    bool clean = false;
    const auto draws = parse_draws(seen, &clean);
    EXPECT_TRUE(clean) << testing::PrintToString(seen);
    // At least four draws with the first message plus one with the second.
    ASSERT_GE(draws.size(), 5u) << testing::PrintToString(seen);
    for (std::size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].frame, k_frames[i % k_frames.size()]);
    }
    EXPECT_EQ(draws.front().text, "Gathering stats");
    EXPECT_EQ(draws.back().text, "Checking mirror last sync");
}

TEST_F(SpinnerOnTerminal, PrefixStandsBeforeTheMessageAndLongLinesAreCut) {
    const std::string long_summary(200, 'x');
    test::PtyPair pty(24, 80);
    std::string seen;
    {
        test::RedirectFd redirect(STDERR_FILENO, pty.slave());
        auto spinner = new_spinner("core", "Syncing databases: ");
        spinner->set_message(long_summary);
        // A run of x's shows the long message was drawn at least once before the spinner is
        // destroyed.
        wait_for_text(pty, seen, "xxxxxxxxxx");
    }  // the destructor finishes and clears
    pty.close_slave();
    seen += pty.drain();
    bool clean = false;
    const auto draws = parse_draws(seen, &clean);
    EXPECT_TRUE(clean) << testing::PrintToString(seen);
    ASSERT_GE(draws.size(), 2u);
    // The prefix is joined directly to the message, with its own trailing blank.
    EXPECT_EQ(draws.front().text, "Syncing databases: core");
    // 80 columns: frame, blank, and at most 77 characters, so it never wraps.
    EXPECT_EQ(draws.back().text, "Syncing databases: " + long_summary.substr(0, 77 - 19));
}

TEST_F(SpinnerOnTerminal, NoColourWithNoColor) {
    ::setenv("NO_COLOR", "1", 1);
    const std::string output = on_terminal([] {
        auto spinner = new_spinner("Gathering stats");
        spinner->finish_and_clear();
    });
    ::unsetenv("NO_COLOR");
    // Without colour the frame follows the carriage return directly, then a blank and the message.
    const std::string first_draw = "\r\u2801 Gathering stats\x1b[K";
    EXPECT_EQ(output.substr(0, first_draw.size()), first_draw);
    EXPECT_EQ(output.find("\x1b[36m"), std::string::npos);
    EXPECT_TRUE(output.ends_with("\r\x1b[2K")) << testing::PrintToString(output);
}

TEST(SpinnerOffTerminal, WritesNothingWhenStandardErrorIsAFile) {
    test::TempDir dir;
    const auto file = dir / "stderr.txt";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    {
        test::RedirectFd redirect(STDERR_FILENO, fd);
        auto spinner = new_spinner("Gathering stats");
        spinner->set_message("Checking mirror last sync");
        // Long enough for the ticker to have drawn at least once if it were on a terminal.
        std::this_thread::sleep_for(250ms);
        spinner->finish_and_clear();
        spinner->finish_and_clear();  // a second call is harmless
    }
    ::close(fd);
    EXPECT_EQ(test::read_file(file), "");
}

}  // namespace
}  // namespace dunefold::util
