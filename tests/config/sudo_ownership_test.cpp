/*
 * Runs as root with SUDO_USER naming a throwaway user whose home is under /home. The tests check
 * that the config is created and migrated in that user's home, and that only the directories and
 * files the program newly creates are handed to the user. Things that already existed, and the
 * fallback to root's own HOME when the user's home is missing, stay owned by root. ownership()
 * reads the owner with lstat, so a symlink reports its own owner. SudoHome adds the user and its
 * home before each test and removes both afterwards, and skips when not root.
 */
#include "config/config_file.hpp"
#include "config_home.hpp"
#include "support/ci.hpp"
#include "support/process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dunefold::config {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_process;
using test::write_file;

struct Ownership {
    uid_t uid;
    gid_t gid;
    friend bool operator==(const Ownership&, const Ownership&) = default;
};

std::ostream& operator<<(std::ostream& out, const Ownership& o) {
    return out << o.uid << ":" << o.gid;
}

// lstat does not follow links. A missing path gives nullopt, which then fails a comparison with an
// Ownership instead of crashing.
std::optional<Ownership> ownership(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return Ownership{st.st_uid, st.st_gid};
}

// Runs as root on behalf of a throwaway user with a home under /home, the
// way `sudo dunefold` does: SUDO_USER names the user, HOME stays root's own
// (here a temporary directory).
class SudoHome : public test::ConfigHome {
protected:
    void SetUp() override {
        DUNEFOLD_REQUIRE_ROOT_OR_SKIP("creates a user and a home under /home");
        // The process id keeps the user name unique for each test process.
        m_name = "dunefold-t" + std::to_string(::getpid());
        bool added = false;
        // Another program may hold the password file's lock for a moment.
        for (int attempt = 0; attempt < 5 && !added; ++attempt) {
            added = run_process({"useradd", "-M", "-U", "-s", "/usr/sbin/nologin", m_name}).exit_code == 0;
            if (!added) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
        if (!added) {
            DUNEFOLD_SKIP_OR_FAIL("useradd could not create a throwaway user");
        }
        // Set before the later ASSERTs, so TearDown deletes the user even if SetUp stops partway.
        m_user_added = true;
        const passwd* entry = ::getpwnam(m_name.c_str());
        ASSERT_NE(entry, nullptr);
        m_user = Ownership{entry->pw_uid, entry->pw_gid};
        m_user_home = fs::path("/home") / m_name;
        ASSERT_TRUE(fs::create_directory(m_user_home));
        ASSERT_EQ(::chown(m_user_home.c_str(), m_user.uid, m_user.gid), 0);
        // Only SUDO_USER changes. HOME stays the fixture's temporary directory, so config_path()
        // is root's own path.
        m_env.set("SUDO_USER", m_name);
    }

    void TearDown() override {
        // m_user_home is empty when SetUp was skipped or stopped early, so there is nothing to
        // remove.
        if (!m_user_home.empty()) {
            std::error_code ignored;
            fs::remove_all(m_user_home, ignored);
        }
        if (m_user_added) {
            run_process({"userdel", m_name});
        }
    }

    [[nodiscard]] fs::path user_config() const { return m_user_home / ".config/dunefold/dunefold.toml"; }

    std::string m_name;
    bool m_user_added = false;
    Ownership m_user{};
    fs::path m_user_home;
    // The owner expected for anything root made or that existed before the program ran.
    const Ownership m_root{0, 0};
};

TEST_F(SudoHome, NewDirectoriesAndFileBelongToTheInvokingUser) {
    create_default_config_file();
    EXPECT_EQ(read_file(user_config()), DEFAULT_CONFIG_TEMPLATE);
    EXPECT_EQ(ownership(m_user_home / ".config"), m_user);
    EXPECT_EQ(ownership(m_user_home / ".config/dunefold"), m_user);
    EXPECT_EQ(ownership(user_config()), m_user);
    // Under sudo, the file goes to the user's home and not to HOME.
    EXPECT_FALSE(fs::exists(config_path())) << "root's own file must not be created";
}

TEST_F(SudoHome, OnlyWhatIsNewlyCreatedChangesHands) {
    // A .config that root already owns stays root's.
    ASSERT_TRUE(fs::create_directory(m_user_home / ".config"));
    create_default_config_file();
    // The test itself, running as root, created .config, so it existed before and keeps its owner.
    EXPECT_EQ(ownership(m_user_home / ".config"), m_root);
    EXPECT_EQ(ownership(m_user_home / ".config/dunefold"), m_user);
    EXPECT_EQ(ownership(user_config()), m_user);
}

TEST_F(SudoHome, MigrationBackupBelongsToTheInvokingUser) {
    create_default_config_file();
    const std::string old = "[display]\nascii = \"PACMAN_SMALL\"\n";
    write_file(user_config(), old);
    ASSERT_EQ(::chown(user_config().c_str(), m_user.uid, m_user.gid), 0);

    EXPECT_EQ(load_config().display.ascii, "PACMAN_SMALL");
    const fs::path backup = m_user_home / ".config/dunefold/dunefold.toml.bak";
    EXPECT_EQ(read_file(backup), old);
    // The migration backup is created new in the user's directory, so it belongs to the user. The
    // rewritten config keeps the user as its owner.
    EXPECT_EQ(ownership(backup), m_user);
    EXPECT_TRUE(has_layout_marker(read_file(user_config())));
    EXPECT_EQ(ownership(user_config()), m_user);
}

TEST_F(SudoHome, LinkedFileIsNotCopiedForTheUser) {
    // A file only root may read, linked into the user's configuration.
    const fs::path secret = m_home / "secret.toml";
    write_file(secret, "[display]\nascii = \"NONE\"\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    fs::create_directories(user_config().parent_path());
    // The user's config path links to a root-only file outside the user's home.
    fs::create_symlink(secret, user_config());

    load_config();
    // No backup is made, so the root-only text is not copied into a file in the user's directory.
    EXPECT_FALSE(fs::exists(m_user_home / ".config/dunefold/dunefold.toml.bak"));
    EXPECT_EQ(read_file(secret), "[display]\nascii = \"NONE\"\n");
}

TEST_F(SudoHome, WithoutAHomeUnderSlashHomeNothingIsGivenAway) {
    // With no home under /home, the user's path is not used and creation falls back to root's own
    // config_path().
    fs::remove_all(m_user_home);
    create_default_config_file();
    EXPECT_EQ(read_file(config_path()), DEFAULT_CONFIG_TEMPLATE);
    EXPECT_EQ(ownership(config_path()), m_root);
    EXPECT_EQ(ownership(config_path().parent_path()), m_root);
}

TEST_F(SudoHome, TheProgramCreatesTheFileForTheInvokingUser) {
    test::ProcessOptions options;
    // Runs the real binary: even --version creates the default config in the invoking user's home.
    // The cache is kept in the temporary home.
    options.env = test::isolated_home_env(m_home.path());
    options.env.push_back({"SUDO_USER", m_name});
    options.env.push_back({"XDG_CACHE_HOME", (m_home / ".cache").string()});
    const auto result = run_process({test::dunefold_binary(), "--version"}, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(read_file(user_config()), DEFAULT_CONFIG_TEMPLATE);
    EXPECT_EQ(ownership(m_user_home / ".config"), m_user);
    EXPECT_EQ(ownership(m_user_home / ".config/dunefold"), m_user);
    EXPECT_EQ(ownership(user_config()), m_user);
}

}  // namespace
}  // namespace dunefold::config
