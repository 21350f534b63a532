/*
 * Tests two text helpers that work on rendered images. One adds a correction to the first explicit
 * cursor-up sequence; the correction depends on the protocol and the program name. The other,
 * image_screen_text, trims blank lines from both ends of the block and indents the rest.
 */
#include "ui/image_screen.hpp"

#include <gtest/gtest.h>

namespace dunefold::ui {
namespace {

TEST(CursorFixUp, FirstCursorUpMovesByTheProtocolsCorrection) {
    struct Case {
        const char* name;
        std::string rendered;
        std::optional<std::string> term_program;
        std::string expected;
    };
    const std::string kitty = "\x1b_Ga=T,f=32,m=1;AAAA\x1b\\\x1b_Gm=0;\x1b\\";
    const std::string iterm = "\x1b]1337;File=inline=1:AAAA\a";
    const std::string sixel = "\x1bP0;1;0q\"1;1;10;6#0~-\x1b\\";
    // Kitty adds one row, and two when the program name is exactly ghostty; iTerm always adds one
    // and Sixel none. Only the first ESC [ n A that has digits changes, so a bare ESC [ A stays. A
    // number over 32 bits is skipped and the next one taken, while 4294967295 becomes 4294967296.
    const Case cases[] = {
        {"kitty", kitty + "\x1b[5Aab\x1b[3A", std::nullopt, kitty + "\x1b[6Aab\x1b[3A"},
        {"kitty under ghostty", kitty + "\x1b[5A", "ghostty", kitty + "\x1b[7A"},
        {"ghostty only when exact", kitty + "\x1b[5A", "Ghostty", kitty + "\x1b[6A"},
        {"iTerm", iterm + "x\x1b[12A", "iTerm.app", iterm + "x\x1b[13A"},
        {"iTerm ignores ghostty", iterm + "\x1b[2A", "ghostty", iterm + "\x1b[3A"},
        {"cursor-up before the image", "\x1b[1A" + kitty, std::nullopt, "\x1b[2A" + kitty},
        {"Sixel is left alone", sixel + "\x1b[5A", "ghostty", sixel + "\x1b[5A"},
        {"no cursor-up", kitty + "\x1b[5B\x1b[5F\x1b[A", std::nullopt, kitty + "\x1b[5B\x1b[5F\x1b[A"},
        {"number beyond 32 bits is skipped", kitty + "\x1b[4294967296A\x1b[9A", std::nullopt,
         kitty + "\x1b[4294967296A\x1b[10A"},
        {"largest 32-bit number", kitty + "\x1b[4294967295A", std::nullopt, kitty + "\x1b[4294967296A"},
        {"sequence at the very end without its letter", kitty + "\x1b[7", std::nullopt, kitty + "\x1b[7"},
        {"leading zeros", kitty + "\x1b[007A", std::nullopt, kitty + "\x1b[8A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned extra = cursor_up_correction(c.rendered, c.term_program);
        EXPECT_EQ(add_to_first_cursor_up(c.rendered, extra), c.expected);
    }
}

TEST(ImageScreenText, TrimsBlankLinesAtBothEndsAndIndentsTheRest) {
    struct Case {
        const char* name;
        std::string rendered;
        std::string expected;
    };
    // Lines holding only spaces, tabs, carriage returns or SGR codes count as blank. The kept
    // block gets a leading newline, one space before each line and two newlines after. An inner
    // blank line becomes a single space.
    const Case cases[] = {
        {"one line", "IMG", "\n IMG\n\n"},
        {"blank lines at both ends", "\n  \n\x1b[38;5;1m\x1b[39m\nIMG\n\nrow\n \t\n\x1b[0m\n", "\n IMG\n \n row\n\n"},
        {"blank in the middle kept", "a\n\nb", "\n a\n \n b\n\n"},
        {"all blank", "\n \x1b[1m\x1b[0m\n", "\n\n"},
        {"empty", "", "\n\n"},
        {"carriage return is white space", "a\r\n\r", "\n a\r\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image_screen_text(c.rendered), c.expected);
    }
}

}  // namespace
}  // namespace dunefold::ui
