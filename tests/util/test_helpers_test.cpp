// The shared test helpers are what every other test stands on; these checks
// keep a broken helper from passing for a working program.
#include "support/ci.hpp"
#include "support/process.hpp"
#include "support/pty_harness.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace dunefold::test {
namespace {

TEST(TestHelpers, TempDirIsRemovedWithItsContent) {
    std::filesystem::path kept;
    {
        TempDir dir;
        kept = dir.path();
        write_file(dir / "a/b/c.txt", "hello");
        EXPECT_EQ(read_file(dir / "a/b/c.txt"), "hello");
        // The move hands over the path. At scope end the directory must be gone, whichever object
        // removed it.
        TempDir moved = std::move(dir);
        EXPECT_EQ(moved.path(), kept);
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TestHelpers, RunProcessCapturesStreamsStatusInputAndEnvironment) {
    TempDir dir;
    ProcessOptions options;
    options.env = {{"DUNEFOLD_PROBE", "yes"}, {"HOME", std::nullopt}};
    options.stdin_text = std::string(200'000, 'x');  // larger than a pipe buffer
    options.cwd = dir.path();
    const ProcessResult r = run_process(
        {"sh", "-c", "wc -c; echo \"$DUNEFOLD_PROBE ${HOME-unset}\" >&2; pwd; exit 3"}, options);
    EXPECT_EQ(r.out, "200000\n" + dir.path().string() + "\n");
    EXPECT_EQ(r.err, "yes unset\n");
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_FALSE(r.signal.has_value());
}

TEST(TestHelpers, RunProcessWithoutInputGivesEndOfFile) {
    // With no stdin_text, cat gets end of input at once, so it exits 0 with no output instead of
    // waiting.
    const ProcessResult r = run_process({"cat"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.exit_code, 0);
}

TEST(TestHelpers, PtySessionRunsOnATerminalOfTheGivenSize) {
    PtyOptions options;
    options.rows = 30;
    options.cols = 100;
    // The script prints the size only if all three standard streams are terminals, so reading "30
    // 100" proves both the terminal and its size.
    PtySession session({"sh", "-c", "test -t 0 && test -t 1 && test -t 2 && stty size; read line; echo got:$line"},
                       options);
    ASSERT_TRUE(session.read_until("30 100"));
    // Written after the size has been seen, so the script is already waiting at read.
    session.write("abc\n");
    EXPECT_EQ(session.wait(), 0);
    EXPECT_NE(session.output().find("got:abc"), std::string::npos) << session.output();
}

TEST(TestHelpers, PtySessionCanSendStandardErrorToAFile) {
    TempDir dir;
    PtyOptions options;
    options.stderr_file = dir / "err.txt";
    // With stderr_file set, standard error is not a terminal, so the script writes notty there.
    PtySession session({"sh", "-c", "test -t 2 || echo notty >&2; echo out"}, options);
    EXPECT_EQ(session.wait(), 0);
    EXPECT_EQ(read_file(dir / "err.txt"), "notty\n");
    EXPECT_NE(session.output().find("out"), std::string::npos);
}

TEST(TestHelpers, RedirectedStandardErrorReachesThePty) {
    PtyPair pty;
    {
        RedirectFd redirect(STDERR_FILENO, pty.slave());
        // The redirect makes descriptor 2 the pty slave, so isatty sees a terminal.
        EXPECT_EQ(::isatty(STDERR_FILENO), 1);
        ASSERT_EQ(::write(STDERR_FILENO, "ping", 4), 4);
    }
    EXPECT_EQ(pty.drain(), "ping");
}

}  // namespace
}  // namespace dunefold::test
