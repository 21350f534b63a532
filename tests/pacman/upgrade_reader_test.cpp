/*
 * Replays captured pacman output through UpgradeReader with a scripted UpgradeIo. Each case checks
 * what reaches the screen, which answers go to pacman, and when the reader switches to passing
 * bytes through unchanged. Transcript records the callbacks and serves answers from a queue.
 * replay feeds each segment in chunks, signals quiet after it and finishes at the end. The
 * captures cover a plain yes, other question kinds, nothing to do, and coloured output answered
 * no.
 */
#include "pacman/upgrade_reader.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

namespace dunefold::pacman {
namespace {

// What pacman wrote until it waited for an answer, and the answer the user
// gave then (none after the last segment).
struct Segment {
    std::string_view output;
    std::optional<std::string_view> answer;
};

// Records what the reader printed and sent; answers come from a script.
struct Transcript {
    std::string printed;
    std::vector<std::string> sent;
    // Counts end-of-input callbacks. It stays zero unless a reply itself is end of input or the
    // script runs dry.
    int ends_of_input = 0;
    // Counts how many times the reader asked the user for a reply.
    int questions = 0;
    std::deque<Answer> answers;

    // The callbacks print text, ask for a reply, send a line and report end of input. They capture
    // this, so the Transcript must outlive the reader built from them.
    UpgradeIo io() {
        return UpgradeIo{
            [this](std::string_view text) { printed += text; },
            [this](bool) {
                ++questions;
                // An exhausted script answers as end of input, so an unexpected extra question
                // shows up in ends_of_input.
                if (answers.empty()) {
                    return Answer{Answer::Kind::EndOfInput, {}};
                }
                Answer a = answers.front();
                answers.pop_front();
                return a;
            },
            [this](std::string_view line) { sent.emplace_back(line); },
            [this]() { ++ends_of_input; },
        };
    }
};

// Feeds a capture the way the upgrade loop reads it: chunks of at most 1024
// bytes, and pacman falling silent when it waits for an answer.
std::string replay(const std::vector<Segment>& segments, Transcript& transcript) {
    UpgradeReader reader(transcript.io());
    for (const auto& segment : segments) {
        // The answer is queued before feeding, because the reader may ask while feeding as soon as
        // a known question arrives, not only on quiet.
        if (segment.answer) {
            transcript.answers.push_back({Answer::Kind::Line, std::string(*segment.answer)});
        }
        // For example, a 2500-byte segment is fed as 1024, 1024 and 452 bytes, so lines and
        // sequences may be split across feeds.
        for (std::size_t at = 0; at < segment.output.size(); at += 1024) {
            reader.feed(segment.output.substr(at, 1024));
        }
        // Quiet after each segment is how pacman waiting is seen. The reader then asks about a
        // visible partial line that no rule matched.
        reader.on_quiet();
    }
    // Flushes whatever partial line the reader still holds.
    reader.finish();
    return transcript.printed;
}

// pacman 6.0.2, `pacman -Su` under a pseudo-terminal (LC_MESSAGES=C), answered
// as noted; long download progress after the answer is cut short.
const std::vector<Segment> k_upgrade_answered_yes = {
    {"\x1b[?25l:: Starting full system upgrade...\r\n"
     "resolving dependencies...\r\n"
     "looking for conflicting packages...\r\n"
     "\r\n"
     "Packages (4) alpha-2.0-1  beta-1.1-1  newdep-1.0-1  \xc3\xbcn\xc3\xaf" "code-1.1-1\r\n"
     "\r\n"
     "Total Download Size:   0.18 MiB\r\n"
     "Total Installed Size:  0.15 MiB\r\n"
     "Net Upgrade Size:      0.04 MiB\r\n"
     "\r\n"
     ":: Proceed with installation? [Y/n] \x1b[?25h",
     "y"},
    {"y\r\n"
     "\x1b[?25l:: Retrieving packages...\r\n"
     " beta-1.1-1-x86_64\r\n",
     std::nullopt},
};

// A provider choice, a conflict question, and then an empty reply to the installation question,
// which is still sent as an empty line.
const std::vector<Segment> k_upgrade_with_questions = {
    {"\x1b[?25l:: Starting full system upgrade...\r\n"
     "resolving dependencies...\r\n"
     ":: There are 2 providers available for virt:\r\n"
     ":: Repository core\r\n"
     "   1) p1  2) p2\r\n"
     "\r\n"
     "Enter a number (default=1): \x1b[?25h",
     " 2 "},
    {"2\r\n"
     "\x1b[?25llooking for conflicting packages...\r\n"
     ":: beta and gamma are in conflict. Remove gamma? [y/N] \x1b[?25h",
     "y"},
    {"y\r\n"
     "\x1b[?25l\r\n"
     "Packages (4) alpha-2.0-1  beta-2.0-1  gamma-1.0-1 [removal]  p2-1.0-1\r\n"
     "\r\n"
     "Total Download Size:   0.23 MiB\r\n"
     "Total Installed Size:  0.11 MiB\r\n"
     "Net Upgrade Size:      0.00 MiB\r\n"
     "\r\n"
     ":: Proceed with installation? [Y/n] \x1b[?25h",
     ""},
    {"\r\n"
     "\x1b[?25l:: Retrieving packages...\r\n"
     " beta-2.0-1-x86_64\r\n",
     std::nullopt},
};

// No question at all: the reader never asks and never switches to pass-through.
const std::vector<Segment> k_nothing_to_do = {
    {"\x1b[?25l:: Starting full system upgrade...\r\n"
     " there is nothing to do\r\n"
     "\x1b[?25h",
     std::nullopt},
};

// With Color and ILoveCandy in pacman.conf, answered "n".
const std::vector<Segment> k_coloured_answered_no = {
    {"\x1b[?25l\x1b[1;34m::\x1b[0;1m Starting full system upgrade...\r\n"
     "\x1b[0mresolving dependencies...\r\n"
     "looking for conflicting packages...\r\n"
     "\r\n"
     "\x1b[0;1mPackages (4)\x1b[0m alpha\x1b[38;5;243m-2.0-1\x1b[0m  beta\x1b[38;5;243m-1.1-1\x1b[0m  "
     "newdep\x1b[38;5;243m-1.0-1\x1b[0m  \xc3\xbcn\xc3\xaf" "code\x1b[38;5;243m-1.1-1\x1b[0m\r\n"
     "\r\n"
     "\x1b[0;1mTotal Download Size: \x1b[0m  0.32 MiB\r\n"
     "\x1b[0;1mTotal Installed Size:\x1b[0m  0.15 MiB\r\n"
     "\x1b[0;1mNet Upgrade Size:    \x1b[0m  0.04 MiB\r\n"
     "\r\n"
     "\x1b[1;34m::\x1b[0;1m Proceed with installation? [Y/n] \x1b[0m\x1b[?25h",
     "n"},
    {"n\r\n"
     "\x1b[?25l\x1b[?25h",
     std::nullopt},
};

// The expected text shows the filter at work. Hidden lines vanish, CRLF becomes LF while
// filtering, and the known question is preceded by two newlines. After the answer, pacman's echo
// and output pass unchanged.
TEST(UpgradeReader, RelaysRealUpgradeOutput) {
    struct Case {
        std::string_view name;
        const std::vector<Segment>* capture;
        std::string_view printed;
        std::vector<std::string> sent;
        int questions;
        bool pass_through;
    };
    const Case cases[] = {
        {"answered yes", &k_upgrade_answered_yes,
         "Packages (4) alpha-2.0-1  beta-1.1-1  newdep-1.0-1  \xc3\xbcn\xc3\xaf" "code-1.1-1\n"
         "\n\n:: Proceed with installation? [Y/n] "
         // From here on pacman's bytes pass unchanged.
         "y\r\n\x1b[?25l:: Retrieving packages...\r\n beta-1.1-1-x86_64\r\n",
         {"y"}, 1, true},
        // The provider choice and the conflict question match neither rule:
        // they are shown and answered once pacman falls silent, and the
        // filter stays on for the package list.
        {"questions of other kinds", &k_upgrade_with_questions,
         ":: There are 2 providers available for virt:\n"
         ":: Repository core\n"
         "   1) p1  2) p2\n"
         "Enter a number (default=1): \x1b[?25h"
         "2\n"
         ":: beta and gamma are in conflict. Remove gamma? [y/N] \x1b[?25h"
         "y\n"
         "Packages (4) alpha-2.0-1  beta-2.0-1  gamma-1.0-1 [removal]  p2-1.0-1\n"
         "\n\n:: Proceed with installation? [Y/n] "
         "\r\n\x1b[?25l:: Retrieving packages...\r\n beta-2.0-1-x86_64\r\n",
         {"2", "y", ""}, 3, true},
        {"nothing to do", &k_nothing_to_do, " there is nothing to do\n", {}, 0, false},
        {"coloured, answered no", &k_coloured_answered_no,
         "\x1b[0;1mPackages (4)\x1b[0m alpha\x1b[38;5;243m-2.0-1\x1b[0m  beta\x1b[38;5;243m-1.1-1\x1b[0m  "
         "newdep\x1b[38;5;243m-1.0-1\x1b[0m  \xc3\xbcn\xc3\xaf" "code\x1b[38;5;243m-1.1-1\x1b[0m\n"
         "\n\n\x1b[1;34m::\x1b[0;1m Proceed with installation? [Y/n] "
         "n\r\n\x1b[?25l\x1b[?25h",
         {"n"}, 1, true},
    };
    // Each case gets a fresh Transcript. Every question in these captures has a scripted answer,
    // so no end of input is reported.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Transcript transcript;
        EXPECT_EQ(replay(*c.capture, transcript), c.printed);
        EXPECT_EQ(transcript.sent, c.sent);
        EXPECT_EQ(transcript.questions, c.questions);
        EXPECT_EQ(transcript.ends_of_input, 0);
    }
}

// Pass-through begins only with the chunk after the one holding the answered question. The rest of
// that chunk is still filtered, so its hidden line vanishes. Its unfinished tail "rest" is printed
// with LF at finish, after the passed-through chunk.
TEST(UpgradeReader, PassThroughStartsWithTheNextChunk) {
    Transcript transcript;
    transcript.answers.push_back({Answer::Kind::Line, "y"});
    UpgradeReader reader(transcript.io());
    reader.feed(":: Proceed with installation? [Y/n] \x1b[?25h\r\nhidden line? no: resolving dependencies\r\nrest");
    EXPECT_TRUE(reader.pass_through());
    reader.feed("resolving dependencies...\r\n\r\n");
    reader.finish();
    // What was left of the answered chunk's line is shown at the end.
    EXPECT_EQ(transcript.printed,
              "\n\n:: Proceed with installation? [Y/n] "
              "resolving dependencies...\r\n\r\n"
              "rest\n");
}

// Bytes of one UTF-8 character split across feeds are not joined. The lone lead byte and the lone
// continuation byte each become a replacement character.
TEST(UpgradeReader, SplitMultiByteCharacterBecomesReplacements) {
    Transcript transcript;
    UpgradeReader reader(transcript.io());
    reader.feed("Packages (1) \xc3");
    reader.feed("\xbcn-1.1-1\r\n");
    reader.finish();
    EXPECT_EQ(transcript.printed, "Packages (1) \xef\xbf\xbd\xef\xbf\xbdn-1.1-1\n");
}

// A Line reply is trimmed, sent and turns on pass-through, so the next chunk keeps its CRLF. End
// of input and abandonment send nothing and leave the filter on. Only end of input calls the
// end-of-input callback.
TEST(UpgradeReader, HandlesRepliesThatAreNotLines) {
    struct Case {
        std::string_view name;
        Answer answer;
        std::vector<std::string> sent;
        int ends_of_input;
        bool pass_through;
    };
    const Case cases[] = {
        {"trimmed line", {Answer::Kind::Line, " \tyes \r"}, {"yes"}, 0, true},
        {"end of input", {Answer::Kind::EndOfInput, {}}, {}, 1, false},
        {"abandoned", {Answer::Kind::Abandoned, {}}, {}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Transcript transcript;
        transcript.answers.push_back(c.answer);
        UpgradeReader reader(transcript.io());
        reader.feed(":: Proceed with installation? [Y/n] ");
        reader.feed("next\r\n");
        reader.finish();
        EXPECT_EQ(transcript.sent, c.sent);
        EXPECT_EQ(transcript.ends_of_input, c.ends_of_input);
        EXPECT_EQ(reader.pass_through(), c.pass_through);
        EXPECT_EQ(transcript.printed, c.pass_through ? "\n\n:: Proceed with installation? [Y/n] next\r\n"
                                                     : "\n\n:: Proceed with installation? [Y/n] next\n");
    }
}

// On quiet, a buffer holding only control codes is not asked about. Pending visible text is asked
// about even though it matches no question shape, and the reply is sent without enabling
// pass-through. The pending bytes are printed as they came, control codes included.
TEST(UpgradeReader, QuietPartialLineIsAskedOnlyWhenVisible) {
    Transcript transcript;
    transcript.answers.push_back({Answer::Kind::Line, "1"});
    UpgradeReader reader(transcript.io());
    reader.feed("\x1b[?25l");
    reader.on_quiet();
    EXPECT_EQ(transcript.questions, 0);
    reader.feed("Enter a number (default=1): ");
    reader.on_quiet();
    EXPECT_EQ(transcript.questions, 1);
    EXPECT_EQ(transcript.sent, std::vector<std::string>{"1"});
    EXPECT_FALSE(reader.pass_through());
    EXPECT_EQ(transcript.printed, "\x1b[?25lEnter a number (default=1): ");
}

}  // namespace
}  // namespace dunefold::pacman
