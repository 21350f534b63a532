/*
 * Tests parse_sync_line, which updates a SyncProgress from one line of pacman's database sync
 * output, and format_sync_progress, which renders that state as a summary of three repositories. A
 * table applies single lines to a known starting state and compares the formatted result. A second
 * test replays recorded terminal captures, splitting them at "\r" and "\n" as the refresh does. It
 * checks the final summary and, where one is given, a summary that must appear along the way.
 */
#include "pacman/sync_progress.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace dunefold::pacman {
namespace {

// before is the state going in. Comparing the formatted text checks all three repositories in
// every row.
struct LineCase {
    const char* name;
    SyncProgress before;
    std::string line;
    std::string expected;  // format_sync_progress after the line
};

TEST(ParseSyncLine, ReadsOneLine) {
    // The fields are done and percent for core, extra and multilib in turn; here core is at 40%
    // and not done.
    const SyncProgress core40{false, 40, false, 0, false, 0};
    // Rows that keep core at 40% show lines that must be ignored: a value above 100, a fraction,
    // an unknown first word, a single word, or a sign without digits. Only 100% sets done, a lower
    // value clears it again, and "is up to date" sets done without changing the percentage.
    const LineCase cases[] = {
        {"up to date keeps the percentage", core40, "core is up to date", "core \u2713 | extra 0% | multilib 0%"},
        {"up to date, padded", {}, "  extra is up to date  ", "core 0% | extra \u2713 | multilib 0%"},
        {"100 percent is done", {}, " multilib   400.0   B  97.7 KiB/s 00:00 [#####] 100%",
         "core 0% | extra 0% | multilib \u2713"},
        {"99 percent is not done", {}, " extra 392.0 B 208 B/s 00:00 [####-]  99%", "core 0% | extra 99% | multilib 0%"},
        {"a lower percentage clears done", {true, 100, false, 0, false, 0}, "core 1 B [-] 5%",
         "core 5% | extra 0% | multilib 0%"},
        {"plus sign", {}, "core x +42%", "core 42% | extra 0% | multilib 0%"},
        {"too large", core40, "core x 300%", "core 40% | extra 0% | multilib 0%"},
        {"fraction", core40, "core x 50.5%", "core 40% | extra 0% | multilib 0%"},
        {"other first word", core40, "community x 40%", "core 40% | extra 0% | multilib 0%"},
        {"bare percent sign", core40, "core %", "core 40% | extra 0% | multilib 0%"},
        {"one word", core40, "90%", "core 40% | extra 0% | multilib 0%"},
        {"sign without digits", core40, "core +%", "core 40% | extra 0% | multilib 0%"},
        {"colour inside the bar", {}, "\x1b[0m core 1 B [--\x1b[1;33mC\x1b[m\x1b[0;37m o\x1b[m]  12%",
         "core 12% | extra 0% | multilib 0%"},
        // pacman redraws each repository's line after a cursor movement with no
        // line end in between; each screen line counts on its own.
        {"cursor movements separate lines", {},
         "\x1b[3F core is up to date\x1b[K\x1b[1E extra is up to date\x1b[K\x1b[1E multilib is up to date\x1b[K\x1b[1E",
         "core \u2713 | extra \u2713 | multilib \u2713"},
        {"movement before a bar", {}, "\x1b[1E multilib  50.0 B  0.00 B/s --:-- [##----]  12%",
         "core 0% | extra 0% | multilib 12%"},
        {"escape at the end", core40, "core x 41%\x1b", "core 41% | extra 0% | multilib 0%"},
        {"unfinished sequence", core40, "core x 41%\x1b[12", "core 41% | extra 0% | multilib 0%"},
        {"title sequence", {}, "\x1b]0;pacman\a extra x 7%", "core 0% | extra 7% | multilib 0%"},
        {"failure line", core40, "\x1b[3F core.db failed to download\x1b[K", "core 40% | extra 0% | multilib 0%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncProgress progress = c.before;
        // Escape sequences are removed before matching, including one cut off at the end and a
        // title sequence ended by BEL. A cursor movement starts a new screen line.
        parse_sync_line(progress, c.line);
        EXPECT_EQ(format_sync_progress(progress), c.expected);
    }
}

TEST(FormatSyncProgress, ShowsPercentOrTick) {
    // A default SyncProgress shows every repository at 0%. A done repository shows the tick
    // whatever percentage it holds, as multilib's stored 3 shows.
    EXPECT_EQ(format_sync_progress({}), "core 0% | extra 0% | multilib 0%");
    EXPECT_EQ(format_sync_progress({true, 100, false, 7, true, 3}), "core \u2713 | extra 7% | multilib \u2713");
}

std::string read_capture(const std::string& name) {
    // DUNEFOLD_SOURCE_DIR must come from the build as the source tree. Binary mode keeps every
    // "\r" of the capture, and an unreadable file yields an empty string that the caller's
    // ASSERT_FALSE catches.
    std::ifstream in(std::string(DUNEFOLD_SOURCE_DIR) + "/tests/pacman/data/sync_output/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Feeds a capture the way the refresh reads it: a line ends at "\r" or "\n".
std::vector<std::string> progress_steps(const std::string& output) {
    std::vector<std::string> steps;
    SyncProgress progress;
    std::string line;
    auto flush = [&] {
        // Empty pieces are skipped, such as the "\n" of a "\r\n" pair, so each step stands for a
        // real line.
        if (!line.empty()) {
            parse_sync_line(progress, line);
            steps.push_back(format_sync_progress(progress));
            line.clear();
        }
    };
    for (const char c : output) {
        if (c == '\r' || c == '\n') {
            flush();
        } else {
            line.push_back(c);
        }
    }
    // A capture that ends without a line end still has its last line parsed.
    flush();
    return steps;
}

// final_text must match the last step; seen_on_the_way must match some step.
struct CaptureCase {
    const char* file;
    std::string final_text;
    std::string seen_on_the_way;  // empty: no check
};

// Output of pacman 6.0.2 -Sy in a pseudo-terminal, LC_ALL=C, against a local
// mirror (the slow ones from a server that sends each file in eight pieces).
TEST(ParseSyncLine, FollowsRealPacmanOutput) {
    const std::string all_done = "core \u2713 | extra \u2713 | multilib \u2713";
    const CaptureCase cases[] = {
        {"fresh.txt", all_done, "core \u2713 | extra 0% | multilib 0%"},
        {"uptodate.txt", all_done, "core \u2713 | extra \u2713 | multilib 0%"},
        {"candy_fresh.txt", all_done, ""},
        {"candy_uptodate.txt", all_done, ""},
        {"failure.txt", "core 0% | extra 0% | multilib 0%", ""},
        {"plain_slow.txt", all_done, "core 25% | extra 37% | multilib 25%"},
        {"candy_slow.txt", all_done, "core 50% | extra 49% | multilib 37%"},
    };
    // failure.txt must end with every repository at 0%, because failure lines change nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string output = read_capture(c.file);
        ASSERT_FALSE(output.empty());
        const auto steps = progress_steps(output);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), c.final_text);
        if (!c.seen_on_the_way.empty()) {
            // The steps are put into a set only to test membership; their order is not checked.
            const std::set<std::string> seen(steps.begin(), steps.end());
            EXPECT_TRUE(seen.count(c.seen_on_the_way)) << c.seen_on_the_way;
        }
    }
}

}  // namespace
}  // namespace dunefold::pacman
