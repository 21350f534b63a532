/*
 * Tests terminal detection in layers: parse_terminal_answers on raw answer bytes,
 * detect_image_backend inside a fake pseudo-terminal that answers as configured, and
 * query_terminal on a descriptor that is not a terminal. The detection tests also require echo and
 * canonical mode to be back on afterwards. They require a bounded wait when nothing answers,
 * silence when run in a background group, and death by SIGINT only after the terminal is restored.
 */
#include "ui/image_fake_terminal.hpp"
#include "ui/image_terminal.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace dunefold::ui {
namespace {

using namespace std::chrono_literals;

// Flattens a detection result into one comparable string: the error, none, or the protocol name
// with cell width x height.
std::string describe(const util::Result<std::optional<ImageBackend>>& detected) {
    if (!detected) {
        return "error: " + detected.error();
    }
    if (!detected.value()) {
        return "none";
    }
    const ImageBackend& backend = *detected.value();
    std::string text;
    switch (backend.protocol) {
    case ImageProtocol::Sixel:
        text = "sixel";
        break;
    case ImageProtocol::Kitty:
        text = "kitty";
        break;
    case ImageProtocol::Iterm:
        text = "iterm";
        break;
    }
    return text + " " + std::to_string(backend.cell_size.width) + "x" + std::to_string(backend.cell_size.height);
}

TEST(ParseTerminalAnswers, ReadsEachAnswerAmongOtherBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        bool sixel;
        bool kitty;
        std::optional<std::pair<unsigned, unsigned>> cell;
        bool complete;
    };
    // Sixel needs a whole 4 among the device-attribute numbers, so 14 and 24 do not count while 04
    // does. The cell report gives height before width, so 6;19;10 is 10 wide and 19 high. complete
    // is set only with a finished device-attributes answer. A cell report of zero gives no size.
    const Case cases[] = {
        {"xterm vt340", "\x1b[?63;1;2;4;6;9;15;16;22;28c", true, false, std::nullopt, true},
        {"4 only as a whole number", "\x1b[?64;14;24c", false, false, std::nullopt, true},
        {"leading zero is still 4", "\x1b[?62;04c", true, false, std::nullopt, true},
        {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[6;19;10t\x1b[?62;c", false, true, std::make_pair(10u, 19u), true},
        {"kitty error", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62c", false, false, std::nullopt, true},
        {"typed keys around answers", "abc\x1b[?1;2cxyz", false, false, std::nullopt, true},
        {"device attributes cut off", "\x1b[?63;4", false, false, std::nullopt, false},
        {"kitty answer cut off", "\x1b_Gi=31;OK", false, false, std::nullopt, false},
        {"cell report of zero", "\x1b[6;0;0t", false, false, std::nullopt, false},
        {"nothing", "", false, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TerminalAnswers answers = parse_terminal_answers(c.bytes);
        EXPECT_EQ(answers.sixel, c.sixel);
        EXPECT_EQ(answers.kitty, c.kitty);
        EXPECT_EQ(answers.complete, c.complete);
        ASSERT_EQ(answers.cell_size.has_value(), c.cell.has_value());
        if (c.cell) {
            EXPECT_EQ(answers.cell_size->width, c.cell->first);
            EXPECT_EQ(answers.cell_size->height, c.cell->second);
        }
    }
}

TEST(DetectImageBackend, EachTerminalGivesItsProtocol) {
    struct Case {
        const char* name;
        test::FakeTerminal terminal;
        std::optional<std::string> term_program;
        std::string expected;
    };
    // Without a cell report the size comes from the window: 800 x 480 pixels over 80 x 24 cells is
    // 10 x 20. When neither is known it stays 0 x 0. Sixel wins over kitty, and kitty over the
    // iTerm name, which must match exactly.
    const Case cases[] = {
        {"Sixel terminal, cell size from the window", {"63;1;2;4;6", std::nullopt, std::nullopt, 800, 480}, {}, "sixel 10x20"},
        {"Sixel and kitty: Sixel comes first", {"62;4", "OK", std::nullopt, 800, 480}, {}, "sixel 10x20"},
        {"kitty, cell size from its report", {"62", "OK", "19;10", 0, 0}, {}, "kitty 10x19"},
        {"kitty query answered with an error", {"62", "ENOTSUPPORTED:x", std::nullopt, 0, 0}, {}, "none"},
        {"no graphics at all", {"64;1;2;6;22", std::nullopt, std::nullopt, 0, 0}, {}, "none"},
        {"iTerm by name", {"62;22", std::nullopt, std::nullopt, 0, 0}, "iTerm.app", "iterm 0x0"},
        {"another program name", {"62;22", std::nullopt, std::nullopt, 0, 0}, "iTerm", "none"},
        {"kitty beats the iTerm name", {"62", "OK", std::nullopt, 0, 0}, "iTerm.app", "kitty 0x0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = test::run_on_fake_terminal(c.terminal, [&] { return describe(detect_image_backend(c.term_program)); });
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.result, c.expected);
        // The queries must reach the terminal as one unbroken string.
        EXPECT_NE(run.terminal_input.find(terminal_queries()), std::string::npos);
        EXPECT_TRUE(run.terminal_restored);
    }
}

TEST(DetectImageBackend, SilentTerminalCostsOneBoundedWait) {
    const auto run = test::run_on_fake_terminal({}, [] { return describe(detect_image_backend(std::nullopt)); });
    EXPECT_EQ(run.result, "none");
    // Elapsed counts from the fork, so it includes process start-up as well as the full answer
    // timeout.
    EXPECT_GE(run.elapsed, k_terminal_answer_timeout);
    EXPECT_LT(run.elapsed, k_terminal_answer_timeout + 2s);
    EXPECT_TRUE(run.terminal_restored);
}

TEST(DetectImageBackend, BackgroundJobNeitherAsksNorStops) {
    const test::FakeTerminal sixel{"63;4", std::nullopt, std::nullopt, 800, 480};
    const auto run = test::run_on_fake_terminal(
        sixel, [] { return describe(detect_image_backend(std::nullopt)); }, true);
    EXPECT_FALSE(run.timed_out);
    // The Sixel answers go unused: a background group is expected to write no query at all.
    EXPECT_EQ(run.result, "none");
    EXPECT_EQ(run.terminal_input, "");
}

TEST(DetectImageBackend, NoTerminalOnlyTheProgramNameCounts) {
    // A terminal path that cannot be opened leaves only the program name to pick a protocol.
    EXPECT_EQ(describe(detect_image_backend(std::nullopt, "/nonexistent/tty")), "none");
    EXPECT_EQ(describe(detect_image_backend(std::string("iTerm.app"), "/nonexistent/tty")), "iterm 0x0");
}

TEST(DetectImageBackend, InterruptWhileWaitingRestoresTheTerminalFirst) {
    const auto run = test::run_on_fake_terminal(
        {}, [] { return describe(detect_image_backend(std::nullopt)); }, false, 50ms);
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_TRUE(run.terminal_restored);
}

TEST(QueryTerminal, NotATerminalIsAnError) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const auto answers = query_terminal(fds[0], 10ms);
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_FALSE(answers);
    // A pipe has no terminal mode, so the error is expected to say so.
    EXPECT_NE(answers.error().find("terminal mode"), std::string::npos);
}

}  // namespace
}  // namespace dunefold::ui
