/*
 * Exercises PtyProcess, which runs a child on a pseudo-terminal, and run_captured, which returns
 * only a child's standard output. Helpers poll read_now until the child's side of the terminal
 * closes, and probe with waitpid whether a pid was already reaped. The tests cover line
 * translation and the default window size, environment entries that set or remove a variable,
 * sending a line and resizing the window, and the exit status. They also cover non-blocking reads,
 * spawn errors, ownership passing on move, closing a stubborn child, and how standard error and
 * standard input are handled.
 */
#include "pacman/pty_process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <sys/wait.h>
#include <thread>

namespace dunefold::pacman {
namespace {

using namespace std::chrono_literals;

// Everything the child writes until its side of the terminal closes.
std::string read_all(PtyProcess& process) {
    std::string out;
    // The 20 s limit keeps a child that never closes its terminal from hanging the test; whatever
    // was read by then is returned.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto result = process.read_now();
        if (result.status == PtyProcess::ReadStatus::Data) {
            out += result.bytes;
        } else if (result.status == PtyProcess::ReadStatus::WouldBlock ||
                   result.status == PtyProcess::ReadStatus::Interrupted) {
            // WouldBlock and Interrupted only mean that no data is ready yet, so the loop sleeps
            // briefly and polls again. Any other status, such as Eof, ends it.
            std::this_thread::sleep_for(5ms);
        } else {
            break;
        }
    }
    return out;
}

PtyProcess spawn_ok(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    auto spawned = PtyProcess::spawn(argv, env);
    // The spawn error text is added to the test failure, so a broken spawn shows its cause.
    if (!spawned) {
        ADD_FAILURE() << "spawn failed: " << spawned.error();
    }
    return std::move(spawned).value();
}

// A pid that has been waited for can no longer be waited for.
bool was_reaped(pid_t pid) {
    int status = 0;
    // WNOHANG keeps the probe from blocking. A result of 0 would mean a child still running, so
    // only -1 with ECHILD proves that nothing is left to wait for.
    return waitpid(pid, &status, WNOHANG) == -1 && errno == ECHILD;
}

TEST(PtyProcess, OutputComesBackThroughTheTerminal) {
    struct Case {
        std::vector<std::string> argv;
        std::vector<std::string> env;
        std::string expected;
    };
    // The rows check the 24 by 80 default window, that all three standard streams are terminals,
    // that "NAME=value" sets a variable, and that a bare "NAME" leaves it unset in the child.
    const Case cases[] = {
        // The terminal turns "\n" into "\r\n".
        {{"printf", "hello\\nworld\\n"}, {}, "hello\r\nworld\r\n"},
        {{"stty", "size"}, {}, "24 80\r\n"},
        {{"sh", "-c", "test -t 0 && test -t 1 && test -t 2 && echo tty"}, {}, "tty\r\n"},
        {{"sh", "-c", "echo \"$DUNEFOLD_PTY_TEST\""}, {"DUNEFOLD_PTY_TEST=set here"}, "set here\r\n"},
        {{"sh", "-c", "echo \"${HOME-unset}\""}, {"HOME"}, "unset\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.back());
        auto process = spawn_ok(c.argv, c.env);
        EXPECT_EQ(read_all(process), c.expected);
    }
}

TEST(PtyProcess, SendsLinesAndSetsTheWindow) {
    auto process = spawn_ok({"sh", "-c", "read -r answer; stty size; echo \"got $answer\""});
    // The arguments are columns then rows, as stty printing "40 132" shows. The resize happens
    // before the line is sent, so the size is already in place when stty runs after read returns.
    ASSERT_TRUE(process.set_window_size(132, 40));
    ASSERT_TRUE(process.send_line("yes"));
    // The terminal echoes the line it was sent.
    EXPECT_EQ(read_all(process), "yes\r\n40 132\r\ngot yes\r\n");
}

TEST(PtyProcess, ReportsTheEndOfTheChild) {
    auto process = spawn_ok({"sh", "-c", "exit 3"});
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // is_alive is polled until it stops answering Yes or 10 s pass, so a slow exit does not fail
    // the test.
    while (process.is_alive() == PtyProcess::Alive::Yes && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(process.is_alive(), PtyProcess::Alive::No);
    ASSERT_TRUE(process.exit_status().has_value());
    // exit_status holds a wait status, which WEXITSTATUS decodes back into the 3 given to exit.
    EXPECT_EQ(WEXITSTATUS(*process.exit_status()), 3);
    // Once the child has ended, a read must report Eof rather than WouldBlock.
    EXPECT_EQ(process.read_now().status, PtyProcess::ReadStatus::Eof);
}

TEST(PtyProcess, ReadingWithoutOutputDoesNotWait) {
    auto process = spawn_ok({"sleep", "30"});
    auto started = std::chrono::steady_clock::now();
    // sleep writes nothing, so read_now must come back at once with WouldBlock. The 5 s bound
    // catches a read that waits for output while allowing for a slow machine.
    EXPECT_EQ(process.read_now().status, PtyProcess::ReadStatus::WouldBlock);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // The empty read must leave the child running.
    EXPECT_EQ(process.is_alive(), PtyProcess::Alive::Yes);
}

TEST(PtyProcess, FailsToStartAMissingProgram) {
    auto spawned = PtyProcess::spawn({"dunefold-test-no-such-program"});
    ASSERT_FALSE(spawned.ok());
    // The error is the C library's message for ENOENT, passed through unchanged.
    EXPECT_EQ(spawned.error(), "No such file or directory");
}

TEST(PtyProcess, ReleasesTheChildItOwns) {
    // Move-assignment ends and reaps the child it held before.
    auto first = spawn_ok({"sleep", "30"});
    const pid_t first_pid = first.pid();
    // Assigning over first must end its sleeping child and wait for it, or was_reaped would still
    // find it.
    first = spawn_ok({"true"});
    EXPECT_TRUE(was_reaped(first_pid));
    EXPECT_NE(first.pid(), first_pid);

    // A moved-from owner no longer owns the child.
    pid_t moved_pid = -1;
    {
        auto source = spawn_ok({"sleep", "30"});
        moved_pid = source.pid();
        PtyProcess target(std::move(source));
        EXPECT_EQ(source.pid(), -1);
        EXPECT_EQ(target.is_alive(), PtyProcess::Alive::Yes);
    }
    EXPECT_TRUE(was_reaped(moved_pid));
}

TEST(PtyProcess, CloseKillsAChildThatIgnoresTheHangUp) {
    // The child ignores both SIGHUP and SIGTERM, so close must end it in a way the traps cannot
    // block. Waiting for "ready" makes sure the traps are in place before close is called.
    auto process = spawn_ok({"sh", "-c", "trap '' HUP TERM; echo ready; while :; do sleep 1; done"});
    std::string seen;
    // Output can arrive in pieces, so it is gathered until the whole word has been seen.
    while (seen.find("ready") == std::string::npos) {
        auto result = process.read_now();
        ASSERT_NE(result.status, PtyProcess::ReadStatus::Error);
        seen += result.bytes;
        std::this_thread::sleep_for(5ms);
    }
    const pid_t pid = process.pid();
    process.close();
    EXPECT_TRUE(was_reaped(pid));
    // close also gives up the terminal's master descriptor and leaves -1 in its place.
    EXPECT_EQ(process.master_fd(), -1);
}

TEST(RunCaptured, ReturnsStandardOutputOnly) {
    struct Case {
        std::vector<std::string> argv;
        std::string expected;
    };
    // Besides the cases noted below, a non-zero exit status must still yield the captured output.
    const Case cases[] = {
        {{"printf", "one\\ntwo\\n"}, "one\ntwo\n"},
        // Invalid UTF-8 becomes U+FFFD.
        {{"printf", "a\\377b"}, "a\xEF\xBF\xBD" "b"},
        {{"sh", "-c", "echo out; echo err >&2; exit 1"}, "out\n"},
        // A child that writes much on standard error is drained, not blocked.
        {{"sh", "-c", "head -c 300000 /dev/zero >&2; echo done"}, "done\n"},
        // Standard input is empty.
        {{"cat"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.back());
        auto output = run_captured(c.argv);
        // A value is expected whenever the program starts, whatever its exit status.
        ASSERT_TRUE(output.has_value());
        EXPECT_EQ(*output, c.expected);
    }
}

TEST(RunCaptured, AbsentWhenTheProgramCannotStart) {
    // A program that cannot be found gives nullopt, not an empty string.
    EXPECT_FALSE(run_captured({"dunefold-test-no-such-program"}).has_value());
}

}  // namespace
}  // namespace dunefold::pacman
