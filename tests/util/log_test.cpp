/*
 * Tests the logging functions and the home and cache directory lookups against a private
 * environment. Each test points HOME and XDG_CACHE_HOME at fresh temporary directories and clears
 * SUDO_USER, then calls log_warning or log_message and reads the cache log back line by line. Log
 * lines are matched against timestamp patterns, and standard error is captured by redirecting its
 * descriptor to a file. The SudoWarningLog fixture does its setup only when run as root: it picks
 * a passwd user without a /home directory, creates that directory and sets SUDO_USER, so tests can
 * check where warnings land and who owns the created files.
 */
#include "util/log.hpp"
#include "util/user_dirs.hpp"

#include "support/ci.hpp"
#include "support/pty_harness.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dunefold::util {
namespace {

namespace fs = std::filesystem;

// Matches a warning line. It starts with a bracketed timestamp [YYYY-MM-DD HH:MM:SS], then a blank
// and the WARN: marker, and captures the rest as group 1. That prefix and its blank are 1 + 19 + 1
// + 1 = 22 characters, which is why later tests cut lines with substr(22).
const std::regex k_warning_line(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] WARN: (.*))");
// Matches any timestamped line. On a warning line group 1 would still start with WARN:, so this
// pattern alone does not tell the two kinds apart.
const std::regex k_message_line(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] (.*))");

// Splits text at newlines and drops them. A final newline adds no empty trailing entry, and an
// empty string gives an empty vector.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Each test gets a private home and cache directory and no sudo.
class WarningLog : public ::testing::Test {
protected:
    // Passing std::nullopt to the scoped environment is how the fixture removes SUDO_USER, keeping
    // the no-sudo rule above.
    void SetUp() override {
        m_env.set("HOME", m_home.path().string());
        m_env.set("XDG_CACHE_HOME", m_cache.path().string());
        m_env.set("SUDO_USER", std::nullopt);
    }

    // The expected log path while XDG_CACHE_HOME is the absolute temporary cache directory.
    fs::path cache_log() const { return m_cache / "dunefold/dunefold.log"; }

    test::TempDir m_home{"dunefold-home"};
    test::TempDir m_cache{"dunefold-cache"};
    test::ScopedEnv m_env;
};

TEST_F(WarningLog, WarningsAppendMarkedLinesAndCreateTheDirectory) {
    log_warning("unknown stat: foo");
    // The embedded newline turns one call into two file lines. Only the first carries the
    // timestamp and marker, so the file holds three lines in all.
    log_warning("first\nsecond");
    const auto lines = lines_of(test::read_file(cache_log()));
    ASSERT_EQ(lines.size(), 3u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, k_warning_line)) << lines[0];
    EXPECT_EQ(m[1], "unknown stat: foo");
    ASSERT_TRUE(std::regex_match(lines[1], m, k_warning_line)) << lines[1];
    EXPECT_EQ(m[1], "first");
    EXPECT_EQ(lines[2], "second");  // written unchanged, not escaped
    // The file ends with a newline, so every entry is terminated rather than separated.
    EXPECT_EQ(test::read_file(cache_log()).back(), '\n');
}

TEST_F(WarningLog, MessagesHaveNoMarkerAndEchoTheSameLineToStandardError) {
    const auto err_file = m_home / "stderr.txt";
    const int fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    {
        // The redirect is scoped so standard error is restored before the descriptor is closed and
        // the file is read.
        test::RedirectFd redirect(STDERR_FILENO, fd);
        // With true the line is also echoed to standard error. The false call below goes only to
        // the file.
        log_message("Failed to initialize alpm: boom", true);
        log_message("quiet", false);
    }
    ::close(fd);
    const std::string logged = test::read_file(cache_log());
    const auto lines = lines_of(logged);
    // Both messages reach the file, whether or not they were echoed.
    ASSERT_EQ(lines.size(), 2u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, k_message_line));
    EXPECT_EQ(m[1], "Failed to initialize alpm: boom");
    EXPECT_EQ(logged.find("WARN:"), std::string::npos);
    // The echo is byte for byte the file line, timestamp included, plus its newline.
    EXPECT_EQ(test::read_file(err_file), lines[0] + "\n");
}

TEST_F(WarningLog, EchoHappensEvenWhenTheFileCannotBeWritten) {
    // A regular file where the cache directory should be: nothing can be created.
    test::write_file(m_home / "not-a-dir", "x");
    // XDG_CACHE_HOME now names a regular file, so no directory can be created beneath it and the
    // log cannot be opened.
    m_env.set("XDG_CACHE_HOME", (m_home / "not-a-dir").string());
    const auto err_file = m_home / "stderr.txt";
    const int fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    {
        test::RedirectFd redirect(STDERR_FILENO, fd);
        log_message("Mirror returned status 404", true);
        log_warning("swallowed");
    }
    ::close(fd);
    std::smatch m;
    const std::string echoed = test::read_file(err_file);
    // regex_match needs the whole captured output to be exactly one timestamped line. Any echo of
    // the warning would therefore make it fail.
    ASSERT_TRUE(std::regex_match(echoed, m, std::regex(R"(\[[^\]]+\] Mirror returned status 404\n)"))) << echoed;
}

struct LocationCase {
    const char* name;
    std::optional<std::string> xdg_cache;  // relative to the home when it does not start with "/"
    std::optional<std::string> home;       // "" means set but empty
    fs::path expected;                     // relative to the home, or absolute
};

TEST_F(WarningLog, CacheDirectoryRules) {
    const std::string home = m_home.path().string();
    // Only an absolute, non-empty XDG_CACHE_HOME is used. Relative and empty values fall back to
    // HOME/.cache, as the last three cases expect.
    const LocationCase cases[] = {
        {"absolute XDG_CACHE_HOME", m_cache.path().string(), home, m_cache / "dunefold/dunefold.log"},
        {"relative XDG_CACHE_HOME ignored", "rel/cache", home, m_home / ".cache/dunefold/dunefold.log"},
        {"empty XDG_CACHE_HOME ignored", "", home, m_home / ".cache/dunefold/dunefold.log"},
        {"no XDG_CACHE_HOME", std::nullopt, home, m_home / ".cache/dunefold/dunefold.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_env.set("XDG_CACHE_HOME", c.xdg_cache);
        m_env.set("HOME", c.home);
        // expected ends in dunefold/dunefold.log, so two parent_path steps give the cache
        // directory itself, e.g. <home>/.cache in the fallback cases.
        EXPECT_EQ(cache_dir(), c.expected.parent_path().parent_path());
        log_warning(c.name);
        log_message(c.name, false);
        const auto lines = lines_of(test::read_file(c.expected));
        ASSERT_GE(lines.size(), 2u);
        // The check looks only at the last two lines, because the warning is written first and the
        // message second. substr(22) drops the timestamp prefix and its blank.
        EXPECT_EQ(lines[lines.size() - 2].substr(22), std::string("WARN: ") + c.name);
        EXPECT_EQ(lines.back().substr(22), c.name);
        // Removing the log keeps the three fallback cases, which share one path, from reading each
        // other's lines.
        fs::remove(c.expected);
    }
}

TEST_F(WarningLog, EmptyHomeFallsBackToTheUserDatabase) {
    // An empty HOME counts as unusable, so home_dir falls back to the passwd entry of the real
    // user id.
    m_env.set("HOME", "");
    passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(home_dir(), fs::path(entry->pw_dir));
    // With XDG_CACHE_HOME unset as well, the cache directory is derived from that same passwd
    // home.
    m_env.set("XDG_CACHE_HOME", std::nullopt);
    EXPECT_EQ(cache_dir(), fs::path(entry->pw_dir) / ".cache");
}

TEST_F(WarningLog, LinesFromTwoThreadsNeverMix) {
    constexpr int k_lines = 300;
    // Lines of 300 identical bytes make any interleaving show up as mixed letters or a broken
    // timestamp.
    const std::string a(300, 'a');
    const std::string b(300, 'b');
    std::thread worker([&] {
        for (int i = 0; i < k_lines; ++i) {
            log_message(a, false);
        }
    });
    for (int i = 0; i < k_lines; ++i) {
        log_message(b, false);
    }
    worker.join();
    const auto lines = lines_of(test::read_file(cache_log()));
    // Exactly 600 lines: none lost and none split by the other thread's output.
    ASSERT_EQ(lines.size(), 2u * k_lines);
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, k_message_line)) << line;
        EXPECT_TRUE(m[1] == a || m[1] == b);
    }
}

struct TildeCase {
    const char* path;
    std::optional<std::string> sudo_user;
    std::string expected;  // "{home}" stands for HOME
};

TEST_F(WarningLog, ExpandTilde) {
    // With SUDO_USER set, ~ becomes /home/<user>; without it, ~ becomes HOME. Only a leading ~ is
    // replaced, and ~other is not read as another user's home, just HOME with "other" appended.
    const TildeCase cases[] = {
        {"~/art/logo.txt", "user1", "/home/user1/art/logo.txt"},  // no existence test
        {"~", "user1", "/home/user1"},
        {"~/art/logo.txt", std::nullopt, "{home}/art/logo.txt"},
        {"~other/x", std::nullopt, "{home}other/x"},
        {"~/a~b", std::nullopt, "{home}/a~b"},
        {"/abs/~/path", "user1", "/abs/~/path"},
        {"", "user1", ""},
        {"rel/~", std::nullopt, "rel/~"},
        {"~/x", "bad\xff", "{home}/x"},  // SUDO_USER that is not UTF-8 is ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        m_env.set("SUDO_USER", c.sudo_user);
        std::string expected = c.expected;
        // Replaces the 6-character "{home}" placeholder with the fixture's temporary home, e.g.
        // "{home}/x" becomes "<tmp>/x".
        if (const auto pos = expected.find("{home}"); pos != std::string::npos) {
            expected.replace(pos, 6, m_home.path().string());
        }
        EXPECT_EQ(expand_tilde(c.path), expected);
    }
}

// A passwd entry other than root whose /home/<name> does not exist yet, so a
// test can create that directory and remove it again.
std::optional<passwd> unused_home_user() {
    ::setpwent();
    std::optional<passwd> found;
    // Walks the passwd database. Entries with uid 0 or gid 0 are skipped so the ownership checks
    // can tell the user apart from root.
    while (passwd* entry = ::getpwent()) {
        if (entry->pw_uid != 0 && entry->pw_gid != 0 && !fs::exists(fs::path("/home") / entry->pw_name)) {
            // The copied struct still points into storage that getpwent reuses, so pw_name is
            // duplicated before endpwent. Only pw_name may be read afterwards, and the caller
            // frees it.
            found = *entry;
            found->pw_name = ::strdup(entry->pw_name);
            break;
        }
    }
    ::endpwent();
    return found;
}

// Under sudo the warnings go into the invoking user's home, and what the
// program creates there belongs to that user; statistics problems stay in
// root's cache directory.
class SudoWarningLog : public WarningLog {
protected:
    void SetUp() override {
        WarningLog::SetUp();
        // Non-root runs keep only the base fixture. Each test then skips itself, and TearDown
        // finds m_user_home empty.
        if (::geteuid() != 0) {
            return;
        }
        const auto user = unused_home_user();
        ASSERT_TRUE(user.has_value()) << "no passwd entry without a /home directory";
        m_user = user->pw_name;
        m_uid = user->pw_uid;
        m_gid = user->pw_gid;
        // m_user has taken its own copy, so the strdup copy from unused_home_user can be freed
        // here.
        std::free(user->pw_name);
        m_user_home = fs::path("/home") / m_user;
        // Created as root, so /home/<user> is owned by root. The tests check that this owner stays
        // unchanged.
        fs::create_directories(m_user_home);
        m_env.set("SUDO_USER", m_user);
    }

    void TearDown() override {
        // m_user_home is empty when SetUp returned early, so non-root runs remove nothing. The
        // error_code overload keeps a failed cleanup from throwing.
        if (!m_user_home.empty()) {
            std::error_code ec;
            fs::remove_all(m_user_home, ec);
        }
    }

    static void expect_owner(const fs::path& path, uid_t uid, gid_t gid) {
        struct stat st {};
        // lstat reports a symlink itself, not its target, so a planted link's owner is what gets
        // checked.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_uid, uid) << path;
        EXPECT_EQ(st.st_gid, gid) << path;
    }

    std::string m_user;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    fs::path m_user_home;
};

TEST_F(SudoWarningLog, WarningsGoToTheInvokingUsersHomeAndBelongToThem) {
    DUNEFOLD_REQUIRE_ROOT_OR_SKIP("creates a directory under /home and changes owners");
    log_warning("Title 'x' not found in config");
    // log_message ignores SUDO_USER, so this line lands in the fixture's XDG_CACHE_HOME log.
    log_message("Failed to create cache directory", false);

    const fs::path user_log = m_user_home / ".cache/dunefold/dunefold.log";
    const auto lines = lines_of(test::read_file(user_log));
    // Only the warning reaches the user's log.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], k_warning_line));
    // What the program created belongs to the user; the home it found does not change.
    expect_owner(m_user_home / ".cache", m_uid, m_gid);
    expect_owner(m_user_home / ".cache/dunefold", m_uid, m_gid);
    expect_owner(user_log, m_uid, m_gid);
    expect_owner(m_user_home, 0, 0);

    // log_message never applies the rule.
    const auto root_lines = lines_of(test::read_file(cache_log()));
    ASSERT_EQ(root_lines.size(), 1u);
    EXPECT_EQ(root_lines[0].substr(22), "Failed to create cache directory");
    expect_owner(cache_log(), 0, 0);
    EXPECT_EQ(expand_tilde("~/logo.png"), (m_user_home / "logo.png").string());
}

TEST_F(SudoWarningLog, DirectoriesThatAlreadyExistKeepTheirOwner) {
    DUNEFOLD_REQUIRE_ROOT_OR_SKIP("creates a directory under /home and changes owners");
    // .cache is made by root beforehand, so the checks below show that only directories the logger
    // creates are handed to the user.
    fs::create_directories(m_user_home / ".cache");
    log_warning("one");
    expect_owner(m_user_home / ".cache", 0, 0);
    expect_owner(m_user_home / ".cache/dunefold", m_uid, m_gid);
    const fs::path user_log = m_user_home / ".cache/dunefold/dunefold.log";
    expect_owner(user_log, m_uid, m_gid);
    // An existing log written again keeps its owner, whoever that is.
    ASSERT_EQ(::chown(user_log.c_str(), 0, 0), 0);
    log_warning("two");
    expect_owner(user_log, 0, 0);
    EXPECT_EQ(lines_of(test::read_file(user_log)).size(), 2u);
}

TEST_F(SudoWarningLog, ALinkInTheUsersHomeIsNotFollowed) {
    DUNEFOLD_REQUIRE_ROOT_OR_SKIP("creates a directory under /home");
    // The user points the log at a file only root may write.
    const fs::path victim = m_home / "root-only.txt";
    test::write_file(victim, "untouched\n");
    fs::create_directories(m_user_home / ".cache/dunefold");
    // The log path itself is a symlink to a root-owned file in the fixture home.
    fs::create_symlink(victim, m_user_home / ".cache/dunefold/dunefold.log");
    log_warning("planted");
    // The target keeps its content, so the warning was not written through the link.
    EXPECT_EQ(test::read_file(victim), "untouched\n");
}

TEST_F(WarningLog, SudoUserWithoutHomeDirectoryFallsBack) {
    // A SUDO_USER with no home directory yields no override, so the warning goes to the ordinary
    // cache log.
    m_env.set("SUDO_USER", "dunefold-no-such-user-4711");
    log_warning("fallback");
    const auto lines = lines_of(test::read_file(cache_log()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(22), "WARN: fallback");
    EXPECT_FALSE(user_home_override().has_value());
}

}  // namespace
}  // namespace dunefold::util
