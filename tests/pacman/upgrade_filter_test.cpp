/*
 * Table-driven tests of the text helpers used while relaying an upgrade. should_show_line hides
 * fixed status and size lines and blank lines. is_question recognises prompts that need an answer.
 * The last two strip control sequences and trim Unicode spaces. Each row runs under SCOPED_TRACE,
 * so a failure names its input.
 */
#include "pacman/upgrade_filter.hpp"

#include <gtest/gtest.h>

namespace dunefold::pacman {
namespace {

// Plain and coloured forms of each phrase get the same verdict. A line holding only spaces or only
// control codes counts as empty and is hidden.
TEST(ShouldShowLine, HidesWhatTheScreenShowsAndEmptyLines) {
    struct Case {
        std::string_view line;
        bool shown;
    };
    // Lines as pacman 6 writes them under a terminal, without and with Color.
    const Case cases[] = {
        {"\x1b[?25l:: Starting full system upgrade...", false},
        {"\x1b[?25l\x1b[1;34m::\x1b[0;1m Starting full system upgrade...", false},
        {"resolving dependencies...", false},
        {"\x1b[0mresolving dependencies...", false},
        {"\x1b[?25llooking for conflicting packages...", false},
        {"Total Download Size:   0.18 MiB", false},
        {"\x1b[0;1mTotal Download Size: \x1b[0m  0.32 MiB", false},
        {"Total Installed Size:  0.15 MiB", false},
        {"\x1b[0;1mNet Upgrade Size:    \x1b[0m  0.04 MiB", false},
        {"", false},
        {" \t ", false},
        {"\x1b[?25l", false},
        {"\x1b[?25h", false},
        {"\xc2\xa0\xe3\x80\x80", false},  // no-break space and ideographic space
        {"Packages (4) alpha-2.0-1  beta-1.1-1", true},
        {"\x1b[0;1mPackages (4)\x1b[0m alpha\x1b[38;5;243m-2.0-1\x1b[0m", true},
        {" there is nothing to do", true},
        {":: There are 2 providers available for virt:", true},
        {"   1) p1  2) p2", true},
        // Case-sensitive.
        {"total download size: 1 MiB", true},
        {"Resolving dependencies...", true},
        // The phrase anywhere in the line.
        {"warning: resolving dependencies took long", false},
        // A "m" later in the line does not end a cursor sequence.
        {"\x1b[2F alpha-2.0-1-x86_64 16.0 KiB", true},
    };
    // PrintToString escapes the raw bytes, so a failing row shows its escape codes instead of
    // acting on the terminal.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
        EXPECT_EQ(should_show_line(c.line), c.shown);
    }
}

// A trailing [Y/n] prompt with its space is a question, with or without a leading ::. A numbered
// choice counts only after ::. A [y/N] conflict prompt, a default=1 prompt, anything after the
// prompt's space and the empty buffer are not questions.
TEST(IsQuestion, RecognisesTheInstallationQuestionShapes) {
    struct Case {
        std::string_view buffer;
        bool question;
    };
    const Case cases[] = {
        {":: Proceed with installation? [Y/n] ", true},
        {"\x1b[1;34m::\x1b[0;1m Proceed with installation? [Y/n] ", true},
        {"Proceed with download? [Y/n] ", true},
        {":: Import PGP key 1234, \"someone\"? [Y/n] ", true},
        {":: Replace foo with core/bar? [Y/n]", false},
        {":: Proceed with installation? [Y/n] \x1b[0m", false},
        {":: choose one [1-3]: ", true},
        {"choose one [1-3]: ", false},
        {":: Enter a number (default=1): ", false},
        {"Enter a number (default=1): ", false},
        {":: beta and gamma are in conflict. Remove gamma? [y/N] ", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.buffer)));
        EXPECT_EQ(is_question(c.buffer), c.question);
    }
}

// Bracketed sequences, sequences ended by BEL or by ESC backslash, two-byte sequences and a
// sequence cut off at the end are all removed whole. Multi-byte UTF-8 text is untouched.
TEST(StripControlSequences, RemovesWholeSequences) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\x1b[1;34m::\x1b[0m x", ":: x"},
        {"\x1b[3F core \x1b[K\x1b[2E", " core "},
        {"\x1b[?25lsystem", "system"},
        {"\x1b]0;title\x07text", "text"},
        {"\x1b]0;title\x1b\\text", "text"},
        {"\x1b(Bascii", "ascii"},
        {"\x1b" "7saved\x1b" "8", "saved"},
        {"end\x1b", "end"},
        {"end\x1b[12", "end"},
        {"\xc3\xbcn\xc3\xaf" "code", "\xc3\xbcn\xc3\xaf" "code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(strip_control_sequences(c.text), c.expected);
    }
}

// The last case guards against trimming single bytes inside a multi-byte character.
TEST(TrimWhitespace, RemovesUnicodeSpaceAtBothEnds) {
    EXPECT_EQ(trim_whitespace("  y \t\r\n"), "y");
    EXPECT_EQ(trim_whitespace("\xe2\x80\x83y\xe2\x80\xaf"), "y");
    EXPECT_EQ(trim_whitespace("y n"), "y n");
    EXPECT_EQ(trim_whitespace(" \n "), "");
    // A character that merely ends in a space-like byte stays.
    EXPECT_EQ(trim_whitespace("\xc3\xa0"), "\xc3\xa0");
}

}  // namespace
}  // namespace dunefold::pacman
