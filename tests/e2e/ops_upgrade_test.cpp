// dunefold -Su and -Syu run by a user at a terminal: the test is the user,
// typing on the program's own pseudo-terminal, in the pacman test world.

#include "e2e/world_fixture.hpp"
#include "support/ci.hpp"
#include "support/process.hpp"
#include "support/pty_harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace dunefold::test::world {
namespace {

using namespace std::chrono_literals;

// Runs the program (its path is $1) with the given switches, then reports what
// a user would check afterwards, each on its own line. `trap : INT` keeps the
// shell alive through a Ctrl-C meant for the program (a handler, unlike an
// ignored signal, is not inherited).
std::string upgrade_script(const std::string& switches) {
    // In the background (with the terminal kept as its input) so the test
    // learns its pid.
    return "trap : INT\n"
           "\"$1\" " + switches + " <&0 &\n"
           "pid=$!\n"
           "echo \"dunefold pid $pid.\"\n"
           // A trapped signal cuts `wait` short; wait again until it has ended.
           "while :; do wait $pid; status=$?; kill -0 $pid 2>/dev/null || break; done\n"
           "echo \"dunefold exit $status\"\n"
           "test -e /var/lib/pacman/db.lck && echo 'lock left behind'\n"
           "echo \"still upgradable: $(pacman -Qu 2>/dev/null | wc -l)\"\n"
           "echo \"installed: $(pacman -Q | tr ' \\n' '- ')\"\n"
           "echo \"terminal: $(stty -a | tr '\\n' ' ')\"\n";
}

// The world with pacman -Su writable (a throw-away copy of the database and
// /usr), its mirror and a terminal the test types on.
class UpgradeAtTerminal : public testing::Test {
protected:
    void SetUp() override {
        DUNEFOLD_REQUIRE_MOUNT_NAMESPACE_OR_SKIP("runs pacman -Su in a private mount namespace");
        m_world = World::create();
        ASSERT_TRUE(m_world);
        m_mirror = std::make_unique<MirrorServer>(*m_world, MirrorOptions{});
        ASSERT_TRUE(m_mirror->running());
    }

    // The program's pid, as the script reported it.
    static pid_t program_pid(const PtySession& session) {
        const std::string& out = session.output();
        const auto at = out.find("dunefold pid ");
        if (at == std::string::npos) {
            ADD_FAILURE() << "no pid in " << out;
            return -1;
        }
        return static_cast<pid_t>(std::stol(out.substr(at + 13)));
    }

    std::unique_ptr<PtySession> start(const std::string& switches, const std::string& setup = {},
                                      const MirrorOptions& mirror = {}) {
        if (mirror.fault != "none") {
            m_mirror = std::make_unique<MirrorServer>(*m_world, mirror);
        }
        std::vector<std::string> argv = {script("run-in-world").string(), "--throwaway", "--server", m_mirror->url()};
        if (!setup.empty()) {
            argv.insert(argv.end(), {"--setup", setup});
        }
        argv.insert(argv.end(), {m_world->root().string(), "--", "bash", "-c", upgrade_script(switches), "bash",
                                 dunefold_binary()});
        return std::make_unique<PtySession>(argv);
    }

    // Adds packages to the mirror's extra repository. Each argument is one
    // package: "NAME VERSION" followed by .PKGINFO lines separated by ";".
    void add_to_mirror(const std::vector<std::string>& packages) {
        std::vector<std::string> argv = {"bash", "-c", k_add_packages,
                                         "bash", (m_world->root() / "mirror/extra/os/x86_64").string()};
        argv.insert(argv.end(), packages.begin(), packages.end());
        const ProcessResult r = run_process(argv);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }

    static constexpr const char* k_add_packages =
        "set -e\n"
        "repo=$1; shift\n"
        "work=$(mktemp -d)\n"
        "trap 'rm -rf \"$work\"' EXIT\n"
        "for spec in \"$@\"; do\n"
        "  IFS=';' read -r head lines <<< \"$spec\"\n"
        "  read -r name version <<< \"$head\"\n"
        "  d=$work/$name; mkdir -p \"$d/usr/share/$name\"\n"
        "  echo \"$name\" > \"$d/usr/share/$name/README\"\n"
        "  { printf 'pkgname = %s\\npkgbase = %s\\npkgver = %s\\npkgdesc = %s\\n' \"$name\" \"$name\" \"$version\" \"$name\"\n"
        "    printf 'builddate = 1730000000\\npackager = tests\\nsize = 4096\\narch = x86_64\\nlicense = MIT\\n'\n"
        "    [ -z \"$lines\" ] || tr ';' '\\n' <<< \"$lines\"; } > \"$d/.PKGINFO\"\n"
        "  file=$repo/$name-$version-x86_64.pkg.tar.zst\n"
        "  (cd \"$d\" && bsdtar --uid 0 --gid 0 --uname root --gname root --zstd -cf \"$file\" .PKGINFO usr)\n"
        "  repo-add -q \"$repo/extra.db.tar.gz\" \"$file\"\n"
        "done\n";

    // pacman -Qu after a refresh, before any upgrade (a new dependency is
    // not counted).
    [[nodiscard]] std::string untouched() const {
        return "still upgradable: " + m_world->expected().text("outdated_count") + "\r\n";
    }

    std::unique_ptr<World> m_world;
    std::unique_ptr<MirrorServer> m_mirror;
};

constexpr std::string_view k_proceed = ":: Proceed with installation? [Y/n] ";

// Types an answer the way a person does: after the question has been read.
// pacman empties its input when it asks, so keys typed within microseconds of
// the question may be lost whatever the program in between does.
void answer(PtySession& session, std::string_view keys) {
    std::this_thread::sleep_for(200ms);
    session.write(keys);
}

// The terminal is usable again: line editing and echo are on.
void expect_terminal_restored(const std::string& out) {
    const auto at = out.find("terminal: ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string modes = out.substr(at);
    EXPECT_EQ(modes.find(" -echo "), std::string::npos) << modes;
    EXPECT_EQ(modes.find(" -icanon"), std::string::npos) << modes;
    EXPECT_EQ(modes.find(" -isig"), std::string::npos) << modes;
    EXPECT_EQ(modes.find(" -icrnl"), std::string::npos) << modes;
}

TEST_F(UpgradeAtTerminal, AnsweringYesUpgradesTheWorld) {
    auto session = start("-Syu");
    ASSERT_TRUE(session->read_until(k_proceed, 60s)) << session->output();
    const std::string before_answer = session->output();
    answer(*session, "y\r");
    EXPECT_EQ(session->wait(120s), 0);
    const std::string& out = session->output();

    // The statistics come first, then pacman's package list and question.
    const auto packages = before_answer.find("Packages (5)");
    ASSERT_NE(packages, std::string::npos) << before_answer;
    const auto gathering = before_answer.find("Gathering stats");
    ASSERT_NE(gathering, std::string::npos) << before_answer;
    const auto screen = before_answer.find("Upgradable");
    ASSERT_NE(screen, std::string::npos) << before_answer;
    EXPECT_LT(gathering, screen);
    EXPECT_LT(screen, packages);
    // Nothing of the refresh is shown but the spinner.
    EXPECT_NE(before_answer.find("Syncing databases: "), std::string::npos);
    for (std::string_view hidden : {"Synchronizing package databases", ":: Starting full system upgrade...",
                                    "resolving dependencies", "looking for conflicting packages",
                                    "Total Download Size:", "Total Installed Size:", "Net Upgrade Size:"}) {
        EXPECT_EQ(before_answer.find(hidden), std::string::npos) << hidden;
    }
    // No blank line inside pacman's part, but one before the question.
    const std::string pacman_part = before_answer.substr(packages);
    const auto question = pacman_part.find("\r\n\r\n\r\n" + std::string(k_proceed));
    EXPECT_NE(question, std::string::npos) << pacman_part;
    EXPECT_EQ(pacman_part.find("\r\n\r\n"), question) << pacman_part;

    // The answer is echoed once (by the user's terminal), not again by pacman's.
    EXPECT_EQ(out.find(std::string(k_proceed) + "y\r\ny\r\n"), std::string::npos);
    EXPECT_NE(out.find("upgrading glibc"), std::string::npos);
    EXPECT_NE(out.find("\x1b[0mdunefold exit 0"), std::string::npos) << out;
    EXPECT_EQ(out.find("lock left behind"), std::string::npos);
    EXPECT_NE(out.find("still upgradable: 0\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" libpsl-0.21.5-1 "), std::string::npos) << out;
    expect_terminal_restored(out);
}

// An answer typed ahead, while pacman is still listing the packages, waits in
// the program's input until the question comes, and still reaches pacman
// although pacman empties its own input when it asks.
TEST_F(UpgradeAtTerminal, AnswerTypedAheadIsNotLost) {
    auto session = start("-Syu");
    ASSERT_TRUE(session->read_until("Packages (5)", 60s)) << session->output();
    session->write("y\r");
    EXPECT_EQ(session->wait(120s), 0);
    const std::string& out = session->output();
    EXPECT_NE(out.find("dunefold exit 0"), std::string::npos) << out;
    EXPECT_NE(out.find("still upgradable: 0\r\n"), std::string::npos) << out;
    expect_terminal_restored(out);
}

TEST_F(UpgradeAtTerminal, AnsweringNoInstallsNothing) {
    auto session = start("-Syu");
    ASSERT_TRUE(session->read_until(k_proceed, 60s)) << session->output();
    answer(*session, "n\r");
    EXPECT_EQ(session->wait(60s), 0);
    const std::string& out = session->output();
    EXPECT_NE(out.find("dunefold exit 0"), std::string::npos) << out;
    EXPECT_NE(out.find(untouched()), std::string::npos) << out;
    EXPECT_EQ(out.find("lock left behind"), std::string::npos);
    expect_terminal_restored(out);
}

TEST_F(UpgradeAtTerminal, CtrlCAtTheQuestionStopsPacmanCleanly) {
    auto session = start("-Syu");
    ASSERT_TRUE(session->read_until(k_proceed, 60s)) << session->output();
    session->write("\x03");
    EXPECT_EQ(session->wait(60s), 0);
    const std::string& out = session->output();
    EXPECT_NE(out.find("Interrupt signal received"), std::string::npos) << out;
    EXPECT_NE(out.find("error: interrupted\r\ndunefold exit 1"), std::string::npos) << out;
    EXPECT_NE(out.find(untouched()), std::string::npos) << out;
    EXPECT_EQ(out.find("lock left behind"), std::string::npos);
    expect_terminal_restored(out);
}

// A new vim needs one of two providers: pacman asks for a number, a question
// no rule knows. It is shown once pacman falls silent, the typed choice is
// sent, and the installation question after it is still recognised.
TEST_F(UpgradeAtTerminal, ProviderChoiceIsShownAndAnswered) {
    add_to_mirror({"vim 9.1.0900-1;depend = vimprov", "prov-one 1.0-1;provides = vimprov",
                   "prov-two 1.0-1;provides = vimprov"});
    auto session = start("-Syu");
    ASSERT_TRUE(session->read_until("Enter a number (default=1): ", 60s)) << session->output();
    EXPECT_NE(session->output().find(":: There are 2 providers available for vimprov:"), std::string::npos);
    answer(*session, "2\r");
    ASSERT_TRUE(session->read_until(k_proceed, 30s)) << session->output();
    EXPECT_EQ(session->output().find("resolving dependencies"), std::string::npos);
    answer(*session, "y\r");
    EXPECT_EQ(session->wait(120s), 0);
    const std::string& out = session->output();
    EXPECT_NE(out.find("dunefold exit 0"), std::string::npos) << out;
    EXPECT_NE(out.find(" prov-two-1.0-1 "), std::string::npos) << out;
    EXPECT_EQ(out.find(" prov-one-"), std::string::npos) << out;
    EXPECT_NE(out.find(" vim-9.1.0900-1 "), std::string::npos) << out;
    expect_terminal_restored(out);
}

// A replacement question comes first and is answered line by line; the
// provider choice and the installation question after it arrive while the
// output passes through, and are answered by keys relayed as typed.
TEST_F(UpgradeAtTerminal, LaterQuestionsAreAnsweredThroughTheRelay) {
    add_to_mirror({"newlua 5.4.8-1;replaces = lua;provides = lua", "vim 9.1.0900-1;depend = vimprov",
                   "prov-one 1.0-1;provides = vimprov", "prov-two 1.0-1;provides = vimprov"});
    auto session = start("-Syu");
    ASSERT_TRUE(session->read_until("Replace lua with extra/newlua? [Y/n] ", 60s)) << session->output();
    answer(*session, "y\r");
    ASSERT_TRUE(session->read_until("Enter a number (default=1): ", 30s)) << session->output();
    answer(*session, "2\r");
    ASSERT_TRUE(session->read_until(k_proceed, 30s)) << session->output();
    answer(*session, "y\r");
    EXPECT_EQ(session->wait(120s), 0);
    const std::string& out = session->output();
    EXPECT_NE(out.find("dunefold exit 0"), std::string::npos) << out;
    const std::string installed = out.substr(std::min(out.find("installed: "), out.size()));
    EXPECT_NE(installed.find(" newlua-5.4.8-1 "), std::string::npos) << out;
    EXPECT_EQ(installed.find(" lua-5.4.7-1 "), std::string::npos) << out;
    EXPECT_NE(out.find(" prov-two-1.0-1 "), std::string::npos) << out;
    EXPECT_NE(out.find(" glibc-2.40-2 "), std::string::npos) << out;
    expect_terminal_restored(out);
}

TEST_F(UpgradeAtTerminal, HangUpStopsPacmanCleanly) {
    auto session = start("-Syu");
    ASSERT_TRUE(session->read_until(k_proceed, 60s)) << session->output();
    const pid_t program = program_pid(*session);
    ASSERT_GT(program, 0);
    ASSERT_EQ(::kill(program, SIGHUP), 0);
    EXPECT_EQ(session->wait(60s), 0);
    const std::string& out = session->output();
    EXPECT_NE(out.find("error: interrupted\r\ndunefold exit 1"), std::string::npos) << out;
    EXPECT_NE(out.find(untouched()), std::string::npos) << out;
    EXPECT_EQ(out.find("lock left behind"), std::string::npos);
}

TEST_F(UpgradeAtTerminal, CtrlCDuringTheRefreshStopsBeforeTheUpgrade) {
    MirrorOptions hanging;
    hanging.fault = "db-hang";
    hanging.hang_seconds = 60;
    auto session = start("-Syu", {}, hanging);
    ASSERT_TRUE(session->read_until("Syncing databases: ", 60s)) << session->output();
    session->write("\x03");
    EXPECT_EQ(session->wait(60s), 0);
    const std::string& out = session->output();
    EXPECT_NE(out.find("error: interrupted\r\ndunefold exit 1"), std::string::npos) << out;
    EXPECT_EQ(out.find("Gathering stats"), std::string::npos) << out;
    EXPECT_EQ(out.find("Proceed with installation"), std::string::npos) << out;
    EXPECT_EQ(out.find("lock left behind"), std::string::npos);
    expect_terminal_restored(out);
}

TEST_F(UpgradeAtTerminal, WindowChangesReachPacman) {
    auto session = start("-Syu");
    ASSERT_TRUE(session->read_until(k_proceed, 60s)) << session->output();
    session->set_window_size(40, 132);
    session->read_for(500ms);
    answer(*session, "y\r");
    EXPECT_EQ(session->wait(120s), 0);
    // pacman draws its progress lines as wide as its terminal (80 columns at
    // the start).
    const std::string& out = session->output();
    const auto line = out.find("(5/5) checking keys in keyring");
    ASSERT_NE(line, std::string::npos) << out;
    const auto end = out.find("100%", line);
    ASSERT_NE(end, std::string::npos);
    EXPECT_GT(end + 4 - line, 100U) << out.substr(line, end + 4 - line);
}

// A hook that takes its time, so Ctrl-C lands in the middle of the
// transaction, when the keys go to pacman as typed.
constexpr const char* k_slow_hook_setup =
    "mkdir -p /etc/pacman.d/hooks\n"
    "cat > /etc/pacman.d/hooks/slow.hook <<'EOF'\n"
    "[Trigger]\n"
    "Operation = Upgrade\n"
    "Type = Package\n"
    "Target = *\n"
    "\n"
    "[Action]\n"
    "Description = Taking a while...\n"
    "When = PreTransaction\n"
    "Exec = /bin/sleep 30\n"
    "EOF\n";

TEST_F(UpgradeAtTerminal, CtrlCDuringTheTransactionReachesPacman) {
    auto session = start("-Syu", k_slow_hook_setup);
    ASSERT_TRUE(session->read_until(k_proceed, 60s)) << session->output();
    answer(*session, "y\r");
    ASSERT_TRUE(session->read_until("Taking a while...", 60s)) << session->output();
    const auto typed = std::chrono::steady_clock::now();
    session->write("\x03");
    EXPECT_EQ(session->wait(60s), 0);
    // pacman stopped at a safe point instead of sitting out the hook.
    EXPECT_LT(std::chrono::steady_clock::now() - typed, 25s);
    const std::string& out = session->output();
    EXPECT_NE(out.find("Interrupt signal received"), std::string::npos) << out;
    EXPECT_NE(out.find("dunefold exit 0"), std::string::npos) << out;
    EXPECT_EQ(out.find("lock left behind"), std::string::npos);
    // Nothing was installed: the transaction stopped before its first package.
    EXPECT_NE(out.find(untouched()), std::string::npos) << out;
    expect_terminal_restored(out);
}

}  // namespace
}  // namespace dunefold::test::world
