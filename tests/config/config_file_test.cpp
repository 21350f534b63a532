/*
 * Exercises where the configuration file lives, how the default file is created, and how loading
 * falls back. The ConfigHome fixture gives each test a temporary HOME, with XDG_CONFIG_HOME and
 * SUDO_USER cleared. Within a case, a local ScopedEnv changes single variables on top of that.
 * Small helpers read the password-database home, pin the umask and read permission bits, so that
 * file-system results can be checked exactly.
 */
#include "config/config_file.hpp"
#include "config_home.hpp"
#include "support/ci.hpp"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dunefold::config {
namespace {

namespace fs = std::filesystem;
using test::ConfigHome;
using test::ScopedEnv;

// Expected fallback when HOME is empty or unset: the current user's home from the password
// database, or an empty path if the uid has no entry.
fs::path user_database_home() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? fs::path(entry->pw_dir) : fs::path();
}

// Sets the file mode creation mask for one test.
class ScopedUmask {
public:
    // Saves the previous mask on construction and restores it on destruction. Copying is deleted
    // so the mask is restored only once.
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_old;
};

// Returns permission bits including setuid, setgid and sticky. It returns 0 when stat fails, so a
// missing path never matches an expected mode.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

using ConfigPath = ConfigHome;

TEST_F(ConfigPath, FollowsHomeAndAbsoluteXdgConfigHome) {
    struct Case {
        std::string name;
        std::optional<std::string> home;  // "{home}" stands for the temporary home
        std::optional<std::string> xdg;
        std::optional<std::string> sudo_user;
        std::string expected;
    };
    const std::string home = m_home.path().string();
    const std::string db_home = user_database_home().string();
    // Only an absolute XDG_CONFIG_HOME moves the file. A SUDO_USER without a directory under /home
    // leaves HOME in effect.
    const Case cases[] = {
        {"home", home, std::nullopt, std::nullopt, home + "/.config/dunefold/dunefold.toml"},
        {"absolute XDG_CONFIG_HOME", home, home + "/xdg", std::nullopt, home + "/xdg/dunefold/dunefold.toml"},
        {"relative XDG_CONFIG_HOME is ignored", home, "xdg/config", std::nullopt,
         home + "/.config/dunefold/dunefold.toml"},
        {"empty XDG_CONFIG_HOME is ignored", home, "", std::nullopt,
         home + "/.config/dunefold/dunefold.toml"},
        {"empty HOME falls back to the user database", "", std::nullopt, std::nullopt,
         db_home + "/.config/dunefold/dunefold.toml"},
        {"unset HOME falls back to the user database", std::nullopt, std::nullopt, std::nullopt,
         db_home + "/.config/dunefold/dunefold.toml"},
        {"SUDO_USER without a home under /home", home, std::nullopt, "dunefold-no-such-user",
         home + "/.config/dunefold/dunefold.toml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env;
        env.set("HOME", c.home);
        env.set("XDG_CONFIG_HOME", c.xdg);
        env.set("SUDO_USER", c.sudo_user);
        EXPECT_EQ(config_file_path(), fs::path(c.expected));
    }
}

// An empty SUDO_USER resolves to /home itself, giving /home/.config/dunefold/dunefold.toml. The
// test therefore needs /home to exist.
TEST_F(ConfigPath, EmptySudoUserMeansSlashHome) {
    if (!fs::is_directory("/home")) {
        DUNEFOLD_SKIP_OR_FAIL("there is no /home on this machine");
    }
    ScopedEnv env;
    env.set("SUDO_USER", "");
    EXPECT_EQ(config_file_path(), fs::path("/home/.config/dunefold/dunefold.toml"));
}

TEST_F(ConfigPath, SudoUserHomeWinsOverEverythingElse) {
    // The pid in the name keeps concurrent runs apart. The directory is removed at the end; EXPECT
    // does not abort on failure, so removal still happens.
    DUNEFOLD_REQUIRE_ROOT_OR_SKIP("creates a directory under /home");
    const std::string name = "dunefold-path-" + std::to_string(::getpid());
    const fs::path user_home = fs::path("/home") / name;
    ASSERT_TRUE(fs::create_directory(user_home));
    ScopedEnv env;
    env.set("SUDO_USER", name);
    env.set("XDG_CONFIG_HOME", (m_home / "xdg").string());
    EXPECT_EQ(config_file_path(), user_home / ".config/dunefold/dunefold.toml");
    fs::remove(user_home);
}

using CreateDefaultConfig = ConfigHome;

TEST_F(CreateDefaultConfig, WritesTheTemplateIntoNewDirectories) {
    // With umask 022, the file gets 0666 & ~022 = 0644 and each created directory gets 0777 & ~022
    // = 0755, matching the checks below.
    ScopedUmask umask(022);
    create_default_config_file();
    EXPECT_EQ(test::read_file(config_path()), DEFAULT_CONFIG_TEMPLATE);
    EXPECT_EQ(mode_of(config_path()), 0644u);
    EXPECT_EQ(mode_of(config_path().parent_path()), 0755u);
    EXPECT_EQ(mode_of(m_home / ".config"), 0755u);
}

TEST_F(CreateDefaultConfig, NeverOverwritesAnExistingFile) {
    // Includes an empty file, showing that an existing file is kept whatever its content.
    for (const std::string content : {"", "[display]\nascii = \"NONE\"\n"}) {
        SCOPED_TRACE("content: " + content);
        test::write_file(config_path(), content);
        create_default_config_file();
        EXPECT_EQ(test::read_file(config_path()), content);
    }
}

// The symlink points at a file that does not exist. Creation must not follow the link and bring
// the target into being.
TEST_F(CreateDefaultConfig, DoesNotWriteThroughADanglingLink) {
    const fs::path target = m_home / "elsewhere.toml";
    fs::create_directories(config_path().parent_path());
    fs::create_symlink(target, config_path());
    create_default_config_file();
    EXPECT_FALSE(fs::exists(target));
}

using LoadConfig = ConfigHome;

// The file must come back byte for byte with no .bak beside it, so loading this layout neither
// rewrites nor backs up the file.
TEST_F(LoadConfig, CurrentLayoutIsReadAndNeverRewritten) {
    const std::string text =
        "# [display.glyph]\n[display]\nascii = \"PACMAN_SMALL\"\n[cache]\nttl_minutes = 3\n";
    test::write_file(config_path(), text);
    const Config config = load_config();
    EXPECT_EQ(config.display.ascii, "PACMAN_SMALL");
    EXPECT_EQ(config.cache.ttl_minutes, 3u);
    EXPECT_EQ(test::read_file(config_path()), text);
    EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(LoadConfig, FreshTemplateLoadsItsSettings) {
    create_default_config_file();
    const Config config = load_config();
    // The template's values differ from the built-in defaults (spacing 0, not 1), so these checks
    // show the file itself was read.
    EXPECT_EQ(config.display.stats.front(), "title.header");
    EXPECT_EQ(config.display.palette.spacing, 0u);
    EXPECT_EQ(test::read_file(config_path()), DEFAULT_CONFIG_TEMPLATE);
    EXPECT_FALSE(fs::exists(backup()));
}

// Each case first removes the previous case's file. A rejected document, a syntax error or invalid
// UTF-8 all give the built-in defaults. In each case the file is left untouched, no backup is
// written, and nothing is created under the cache directory that the fixture points XDG_CACHE_HOME
// at.
TEST_F(LoadConfig, FallsBackToDefaultsSilently) {
    struct Case {
        std::string name;
        std::optional<std::string> content;  // absent: no file at all
    };
    const Case cases[] = {
        {"no file", std::nullopt},
        {"rejected document", "[display.palette]\nspacing = -1\n[display]\nascii = \"NONE\"\n"},
        {"syntax error in the current layout", "[display.glyph]\nglyph = \n"},
        {"not UTF-8", "[display.glyph]\n[display]\nascii = \"\xFF\"\n"},
        {"not UTF-8, older layout", "[display]\nascii = \"\xC3\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(config_path());
        if (c.content) {
            test::write_file(config_path(), *c.content);
        }
        const Config config = load_config();
        EXPECT_EQ(config.display.ascii, "PACMAN_DEFAULT");
        EXPECT_EQ(config.display.stats, default_stats());
        EXPECT_EQ(config.display.palette.spacing, 1u);
        if (c.content) {
            EXPECT_EQ(test::read_file(config_path()), *c.content);
        }
        EXPECT_FALSE(fs::exists(backup()));
        EXPECT_FALSE(fs::exists(m_home / ".cache"));
    }
}

TEST_F(LoadConfig, UnreadableFileGivesDefaults) {
    // A directory at the file's path makes reading fail even though the path exists.
    fs::create_directories(config_path());
    EXPECT_EQ(load_config().display.ascii, "PACMAN_DEFAULT");
}

}  // namespace
}  // namespace dunefold::config
