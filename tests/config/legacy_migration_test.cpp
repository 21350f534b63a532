/*
 * Checks that load_config rewrites a configuration in the old layout into the current template,
 * carrying over only the logo (ascii) and the stats array and saving the old text to backup()
 * first. Files that are not valid TOML, or whose text already has a layout marker, are left
 * untouched. Each test writes config_path() inside the ConfigHome fixture, loads, then compares
 * the file, the backup and the loaded Config. template_with builds the expected text by splicing a
 * logo line and a stats array into DEFAULT_CONFIG_TEMPLATE. The later tests cover a blocked backup
 * path, a symlinked backup, a symlinked config and a rewrite cut short by a file size limit.
 */
#include "config/config_file.hpp"
#include "config/config_mapping.hpp"
#include "config_home.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace dunefold::config {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// The stats array exactly as the template writes it.
constexpr std::string_view k_template_stats =
    "stats = [\n"
    "    \"title.header\",\n"
    "    \"installed\",\n"
    "    \"upgradable\",\n"
    "    \"last_update\",\n"
    "    \"download_size\",\n"
    "    \"installed_size\",\n"
    "    \"net_upgrade_size\",\n"
    "    \"disk\",\n"
    "    \"orphaned_packages\",\n"
    "    \"cache_size\",\n"
    "    \"mirror_url\",\n"
    "    \"mirror_health\",\n"
    "    \"newline\",\n"
    "    \"colors\",\n"
    "]";

// The template with its logo line and stats array swapped for the given text.
std::string template_with(std::string_view logo_line, std::string_view stats) {
    // Only the first occurrence of each piece is replaced. Both finds require the template to
    // contain exactly that logo line and k_template_stats. If either is missing, find yields npos
    // and replace throws std::out_of_range, so any change to the template's stats must also be
    // made in k_template_stats.
    std::string text(DEFAULT_CONFIG_TEMPLATE);
    const auto logo_at = text.find("ascii = \"PACMAN_DEFAULT\"");
    text.replace(logo_at, std::string_view("ascii = \"PACMAN_DEFAULT\"").size(), logo_line);
    const auto stats_at = text.find(k_template_stats);
    text.replace(stats_at, k_template_stats.size(), stats);
    return text;
}

class Migration : public test::ConfigHome {
protected:
    // The config directory must exist before write_file can create config_path() in it.
    void SetUp() override { fs::create_directories(config_path().parent_path()); }
};

TEST_F(Migration, EmptyFileBecomesTheTemplateWithTheDefaultStats) {
    write_file(config_path(), "");
    const Config config = load_config();

    // An empty file counts as old-layout input with no stats, so it gets default_stats() written
    // out in full. That list starts with plain "title", has no "newline", and puts
    // orphaned_packages and cache_size before disk, unlike the template's own array.
    const std::string expected = template_with("ascii = \"PACMAN_DEFAULT\"",
                                               "stats = [\n"
                                               "    \"title\",\n"
                                               "    \"installed\",\n"
                                               "    \"upgradable\",\n"
                                               "    \"last_update\",\n"
                                               "    \"download_size\",\n"
                                               "    \"installed_size\",\n"
                                               "    \"net_upgrade_size\",\n"
                                               "    \"orphaned_packages\",\n"
                                               "    \"cache_size\",\n"
                                               "    \"disk\",\n"
                                               "    \"mirror_url\",\n"
                                               "    \"mirror_health\",\n"
                                               "    \"colors\",\n"
                                               "]");
    EXPECT_EQ(read_file(config_path()), expected);
    ASSERT_TRUE(fs::exists(backup()));
    // The backup is made even when the old file is empty, and it stays empty.
    EXPECT_EQ(read_file(backup()), "");
    EXPECT_EQ(config.display.stats, default_stats());
    // The rest comes from the template.
    EXPECT_EQ(config.display.palette.spacing, 0u);
    // The "header" title table is not in the old file, so it must come from the template text.
    EXPECT_EQ(config.display.titles.count("header"), 1u);
}

TEST_F(Migration, KeepsLogoAndStatsAndAddsTitleAndPalette) {
    const std::string old = "[display]\nascii = \"PACMAN_SMALL\"\nstats = [\"installed\", \"upgradable\"]\n";
    write_file(config_path(), old);
    const Config config = load_config();

    // Old stats ["installed", "upgradable"] gain "title.header" in front and "newline" plus
    // "colors" at the end, because they had neither a title entry nor a palette row.
    const std::string expected = template_with("ascii = \"PACMAN_SMALL\"",
                                               "stats = [\n"
                                               "    \"title.header\",\n"
                                               "    \"installed\",\n"
                                               "    \"upgradable\",\n"
                                               "    \"newline\",\n"
                                               "    \"colors\",\n"
                                               "]");
    EXPECT_EQ(read_file(config_path()), expected);
    EXPECT_EQ(read_file(backup()), old);
    EXPECT_EQ(config.display.ascii, "PACMAN_SMALL");

    // Once migrated the file is in the current layout and stays as it is.
    fs::remove(backup());
    // The backup was deleted, so if a second load migrated again a new backup would appear. None
    // does, and the file stays byte-identical, which shows the rewritten text carries the layout
    // marker.
    EXPECT_EQ(load_config().display.stats, config.display.stats);
    EXPECT_EQ(read_file(config_path()), expected);
    EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(Migration, CarriesOverOnlyLogoAndStats) {
    struct Case {
        std::string name;
        std::string old;
        std::string logo;
        std::vector<std::string> stats;
    };
    // In "legacy title kept", an existing "title" stops "title.header" from being prepended, but
    // the palette is still appended. In "prefix tests", "titles" and "colors_dark" count as a
    // title and a palette, so nothing is added, and non-string elements are dropped. A stats value
    // that is not an array, or a display that is not a table, falls back to default_stats() and
    // the default logo. The escapes case needs quotes, backslashes and control characters such as
    // \x01 and \x7F to be escaped on write so they read back unchanged.
    const Case cases[] = {
        {"empty stats", "[display]\nstats = []\n", "PACMAN_DEFAULT", {"title.header", "newline", "colors"}},
        {"legacy title kept, palette added",
         "[display]\nstats = [\"title\", \"installed\"]\n",
         "PACMAN_DEFAULT",
         {"title", "installed", "newline", "colors"}},
        {"prefix tests, other types skipped",
         "[display]\nstats = [\"titles\", 3, \"colors_dark\", true]\n",
         "PACMAN_DEFAULT",
         {"titles", "colors_dark"}},
        {"stats not an array", "[display]\nstats = \"installed\"\nascii = 7\n", "PACMAN_DEFAULT",
         default_stats()},
        {"display not a table", "display = \"PACMAN_SMALL\"\n", "PACMAN_DEFAULT", default_stats()},
        {"escapes round-trip",
         "[display]\nascii = 'say \"hi\" \\ there'\nstats = [\"title.a\\\"b\", \"tab\\there\\u0001\", "
         "\"line\\nbreak\\r\\u007F\", \"colors\"]\n",
         "say \"hi\" \\ there",
         {"title.a\"b", "tab\there\x01", "line\nbreak\r\x7F", "colors"}},
        {"unicode stays as written", "[display]\nascii = \"/home/z\xC3\xBC/art.txt\"\n",
         "/home/z\xC3\xBC/art.txt", default_stats()},
        {"other settings dropped",
         "[display]\nascii = \"NONE\"\nascii_color = \"red\"\nimage = \"x.png\"\n[display.title]\ntext = "
         "\"x\"\n"
         "[display.colors]\nlabel = \"red\"\n[display.labels]\ninstalled = \"Pkgs\"\n[disk]\npath = "
         "\"/home\"\n"
         "[cache]\nttl_minutes = 1\n",
         "NONE", default_stats()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(config_path(), c.old);
        const Config config = load_config();
        // Each case overwrites the backup left by the previous case, so an earlier backup is
        // replaced rather than kept.
        EXPECT_EQ(read_file(backup()), c.old);
        EXPECT_EQ(config.display.ascii, c.logo);
        EXPECT_EQ(config.display.stats, c.stats);

        // The loaded settings are those of the rewritten file.
        const auto reread = parse_config(read_file(config_path()));
        ASSERT_TRUE(reread.ok()) << reread.error();
        EXPECT_EQ(reread.value().display.ascii, c.logo);
        EXPECT_EQ(reread.value().display.stats, c.stats);
        EXPECT_EQ(reread.value().display.ascii_color, "yellow");
        EXPECT_EQ(reread.value().display.image, "");
        EXPECT_TRUE(reread.value().display.labels.empty());
        EXPECT_EQ(reread.value().disk.path, "/");
        EXPECT_EQ(reread.value().cache.ttl_minutes, 15u);
    }
}

TEST_F(Migration, LeavesInvalidTomlAlone) {
    // The value after "ascii =" is missing, so parsing fails. The load falls back to the defaults
    // without touching the file or making a backup.
    const std::string old = "[display]\nascii = \n";
    write_file(config_path(), old);
    const Config config = load_config();
    EXPECT_EQ(config.display.ascii, "PACMAN_DEFAULT");
    EXPECT_EQ(config.display.stats, default_stats());
    EXPECT_EQ(read_file(config_path()), old);
    EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(Migration, MarkerInACommentMeansCurrentLayout) {
    // The marker counts even inside a TOML comment, and "[display.titlesque" has no closing
    // bracket, so detection is a match on text rather than on parsed tables.
    for (const std::string marker :
         {"[display.glyph]", "[display.titles.x]", "[display.titlesque", "[display.palette]"}) {
        SCOPED_TRACE(marker);
        const std::string old = "# " + marker + "\n[display]\nascii = \"NONE\"\n";
        write_file(config_path(), old);
        EXPECT_EQ(load_config().display.ascii, "NONE");
        EXPECT_EQ(read_file(config_path()), old);
        EXPECT_FALSE(fs::exists(backup()));
    }
}

TEST_F(Migration, FailedBackupLeavesTheFileAndIsRetriedNextRun) {
    const std::string old = "[display]\nascii = \"PACMAN_SMALL\"\nstats = [\"installed\"]\n";
    write_file(config_path(), old);
    // Something the backup cannot replace stands at its path.
    fs::create_directories(backup() / "occupied");

    const Config config = load_config();
    EXPECT_EQ(config.display.ascii, "PACMAN_SMALL");
    EXPECT_EQ(config.display.stats, std::vector<std::string>{"installed"});
    // When the backup fails the old file is not rewritten, yet its logo and stats are still
    // loaded.
    EXPECT_EQ(read_file(config_path()), old);

    fs::remove_all(backup());
    // With the obstacle gone, the next load finds the old layout again and completes the
    // migration: one stats entry gains the title and palette entries.
    EXPECT_EQ(load_config().display.stats,
              (std::vector<std::string>{"title.header", "installed", "newline", "colors"}));
    EXPECT_EQ(read_file(backup()), old);
}

TEST_F(Migration, ReplacesAnEarlierBackupWithoutFollowingALink) {
    const fs::path elsewhere = m_home / "elsewhere";
    write_file(elsewhere, "keep");
    // The backup path is a symlink to a file outside the config directory.
    fs::create_symlink(elsewhere, backup());
    write_file(config_path(), "[display]\nascii = \"NONE\"\n");
    ::chmod(config_path().c_str(), 0600);

    load_config();
    // The link itself is replaced by a regular file, so the file it pointed at keeps "keep".
    EXPECT_EQ(read_file(elsewhere), "keep");
    EXPECT_FALSE(fs::is_symlink(backup()));
    EXPECT_EQ(read_file(backup()), "[display]\nascii = \"NONE\"\n");
    // The config was made 0600 beforehand, and both the backup and the rewritten file end up owner
    // read/write only.
    EXPECT_EQ(fs::status(backup()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(config_path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Migration, RewritesTheFileALinkPointsTo) {
    const fs::path target = m_home / "dotfiles" / "dunefold.toml";
    write_file(target, "[display]\nascii = \"NONE\"\n");
    // config_path() is a symlink into a dotfiles directory.
    fs::create_symlink(target, config_path());

    EXPECT_EQ(load_config().display.ascii, "NONE");
    // The rewrite goes through the link to its target, and the link itself stays in place.
    EXPECT_TRUE(fs::is_symlink(config_path()));
    EXPECT_TRUE(has_layout_marker(read_file(target)));
}

// Limits the size of files this process may write, so that the rewrite fails
// part way while the small backup still succeeds. Writes past the limit then
// fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    // Only the soft limit (rlim_cur) is lowered and the hard limit is kept, so the destructor may
    // raise it back. SIGXFSZ is ignored before the limit takes effect.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit and the earlier SIGXFSZ handler, so later tests can write files of any
    // size.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_old_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    // The SIGXFSZ handler in place before construction, returned by std::signal.
    void (*m_old_handler)(int);
};

TEST_F(Migration, FailedRewriteKeepsTheOldFileWhole) {
    const std::string old = "[display]\nascii = \"PACMAN_SMALL\"\n";
    write_file(config_path(), old);
    {
        // At 1024 bytes, the short old file fits for the backup, but the full template rewrite
        // does not. The limit is confined to this block, so later loads write freely.
        FileSizeLimit limit(1024);
        EXPECT_EQ(load_config().display.ascii, "PACMAN_SMALL");
    }
    // A failed rewrite must leave the original bytes in place.
    EXPECT_EQ(read_file(config_path()), old);
    EXPECT_EQ(read_file(backup()), old);
    // No half-written temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(config_path().parent_path()), fs::directory_iterator()),
              2);

    // The file still lacks the marker, so this unrestricted load migrates it. The backup is
    // rewritten with the same old text.
    EXPECT_EQ(load_config().display.ascii, "PACMAN_SMALL");
    EXPECT_TRUE(has_layout_marker(read_file(config_path())));
    EXPECT_EQ(read_file(backup()), old);
}

}  // namespace
}  // namespace dunefold::config
