/*
 * Checks how a mirror base URL is taken from mirrorlist text and from a file. The first line that
 * starts with "Server = " after leading blanks supplies the value, and everything from "/$repo" on
 * is cut away. A table drives mirror_url_from_text through edge cases. A second test uses
 * read_mirror_url on a missing file, a valid file and a file that is not UTF-8.
 */
#include "pacman/mirror_url.hpp"

#include "test_env.hpp"

#include <gtest/gtest.h>

namespace dunefold::pacman {
namespace {

// One row: the label shown by SCOPED_TRACE, the mirrorlist text, and the base expected, or nullopt
// when no line qualifies.
struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> expected;
};

TEST(MirrorUrl, TakesTheFirstServerLine) {
    // Together the rows pin the rules. A trailing "\r" is dropped, and the key must be followed by
    // exactly " = ", so "Server=" never matches and a second blank stays in the value. A line left
    // empty after trimming is skipped in favour of the next one, and a last line without "\n"
    // still counts.
    const Case cases[] = {
        {"repo path cut", "## mirrors\n#Server = http://old/$repo/os/$arch\nServer = https://m.example/arch/$repo/os/$arch\n",
         "https://m.example/arch"},
        {"no repo path", "Server = https://m.example/pub\n", "https://m.example/pub"},
        {"leading blanks, CRLF", "   Server = http://a/$repo\r\nServer = http://b/$repo\r\n", "http://a"},
        {"first line wins", "Server = http://a/x\nServer = http://b/x\n", "http://a/x"},
        {"no blanks around =", "Server=http://a/$repo\n", std::nullopt},
        {"two blanks after =", "Server =  http://a/$repo\n", " http://a"},
        {"nothing after = (trimmed away)", "Server = \nServer = http://b\n", "http://b"},
        {"only comments", "#Server = http://a/$repo\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"last line without line end", "# x\nServer = http://c/$repo/os", "http://c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mirror_url_from_text(c.text), c.expected);
    }
}

TEST(MirrorUrl, ReadsTheFile) {
    testing::TempDir dir;
    const auto file = dir.path() / "mirrorlist";
    // Nothing has been written yet, so the missing file must give nullopt rather than an error.
    EXPECT_EQ(read_mirror_url(file), std::nullopt);
    testing::write_text(file, "Server = http://m/$repo/os/$arch\n");
    EXPECT_EQ(read_mirror_url(file), "http://m");
    // The byte \xff never occurs in UTF-8, so the whole file is rejected even though its Server
    // line is well formed.
    testing::write_text(file, "Server = http://m\xff/$repo\n");
    EXPECT_EQ(read_mirror_url(file), std::nullopt) << "not UTF-8";
}

}  // namespace
}  // namespace dunefold::pacman
