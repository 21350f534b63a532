// What the entry does before any statistics are gathered: the default file on
// a first run, and the configuration loaded (and migrated) before the run
// mode is checked.
#include "expected_help.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace dunefold::test {
namespace {

namespace fs = std::filesystem;

class Entry : public ::testing::Test {
protected:
    ProcessResult run(const std::vector<std::string>& args) {
        std::vector<std::string> argv{dunefold_binary()};
        argv.insert(argv.end(), args.begin(), args.end());
        ProcessOptions options;
        options.env = isolated_home_env(m_home.path());
        options.timeout = std::chrono::seconds(30);
        return run_process(argv, options);
    }

    fs::path config_file() const { return m_home / ".config/dunefold/dunefold.toml"; }

    static std::string default_template() {
        return read_file(fs::path(DUNEFOLD_SOURCE_DIR) / "src/config/default_config.toml");
    }

    TempDir m_home{"dunefold-home"};
};

struct FirstRunCase {
    std::vector<std::string> args;
    int status;
};

TEST_F(Entry, EveryFirstRunWritesTheDefaultFileEvenWhenItEndsAtTheCommandLine) {
    const FirstRunCase cases[] = {{{"-h"}, 0}, {{"-V"}, 0}, {{"-x"}, 1}, {{"-S"}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        fs::remove_all(m_home / ".config");
        const auto r = run(c.args);
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        const std::string written = read_file(config_file());
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written, default_template());
    }
}

TEST_F(Entry, HelpAndVersionDoNotReadTheConfiguration) {
    write_file(config_file(), "[display\nthis is = not toml");
    const auto help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out, expected_help(false) + "\n");
    const auto version = run({"-V"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "dunefold 1.1.0\n");
    // An existing file is never replaced, not even an invalid one.
    EXPECT_EQ(read_file(config_file()), "[display\nthis is = not toml");
}

TEST_F(Entry, AnInvalidCombinationComesAfterTheConfigurationIsLoaded) {
    // A file in the older layout is migrated by loading, so by the time the
    // combination is rejected the backup and the new file exist.
    const std::string old_text = "[display]\nascii = \"PACMAN_SMALL\"\nstats = [\"installed\"]\n";
    write_file(config_file(), old_text);
    const auto r = run({"-u"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: unrecognized flag combination\n\n\n");
    EXPECT_EQ(read_file(m_home / ".config/dunefold/dunefold.toml.bak"), old_text);
    const std::string migrated = read_file(config_file());
    EXPECT_NE(migrated.find("[display.glyph]"), std::string::npos);
    EXPECT_NE(migrated.find("ascii = \"PACMAN_SMALL\""), std::string::npos);

    // A rejected command line never gets that far.
    write_file(config_file(), old_text);
    fs::remove(m_home / ".config/dunefold/dunefold.toml.bak");
    EXPECT_EQ(run({"-Syy"}).exit_code, 1);
    EXPECT_EQ(read_file(config_file()), old_text);
    EXPECT_FALSE(fs::exists(m_home / ".config/dunefold/dunefold.toml.bak"));
}

}  // namespace
}  // namespace dunefold::test
