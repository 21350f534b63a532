/*
 * Checks the local statistic helpers: counting output lines, summing the package cache, expanding
 * a leading ~ from HOME, measuring disk usage with statvfs, and reading pacman's version from its
 * banner, both from given text and from the real pacman.
 */
#include "pacman/local_stats.hpp"

#include "test_env.hpp"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

namespace dunefold::pacman {
namespace {

TEST(CountOutputLines, CountsALastLineWithoutLineEnd) {
    EXPECT_EQ(count_output_lines(""), 0U);
    EXPECT_EQ(count_output_lines("a 1\n"), 1U);
    EXPECT_EQ(count_output_lines("a 1\nb 2"), 2U);
    // Two bare line feeds count as two empty lines.
    EXPECT_EQ(count_output_lines("\n\n"), 2U);
}

TEST(PackageCacheSize, CountsRegularFilesOnly) {
    testing::TempDir dir;
    const auto cache = dir.path() / "pkg";
    EXPECT_EQ(package_cache_size_mib(cache), std::nullopt) << "missing directory";
    std::filesystem::create_directories(cache / "sub");
    EXPECT_EQ(package_cache_size_mib(cache), 0.0) << "empty is present";
    testing::write_text(cache / "a.pkg.tar.zst", std::string(1048576, 'a'));
    testing::write_text(cache / "b.pkg.tar.zst", std::string(524288, 'b'));
    testing::write_text(cache / "sub" / "c.pkg.tar.zst", std::string(3 * 1048576, 'c'));
    testing::write_text(dir.path() / "big", std::string(2 * 1048576, 'd'));
    std::filesystem::create_symlink(dir.path() / "big", cache / "link.pkg.tar.zst");
    std::filesystem::create_symlink(dir.path() / "missing", cache / "dangling");
    // Only the 1 MiB and 0.5 MiB files directly in the cache count: the 3 MiB file in sub, the 2
    // MiB file behind the symlink and the dangling link add nothing, giving 1.5.
    EXPECT_EQ(package_cache_size_mib(cache), 1.5);
}

TEST(ExpandHomePrefix, OnlyTildeAndTildeSlash) {
    testing::ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(expand_home_prefix("~"), "/home/someone");
    EXPECT_EQ(expand_home_prefix("~/data"), "/home/someone/data");
    // Only "~" alone or "~/" at the start is expanded; "~other" and a ~ later in the path stay as
    // they are.
    EXPECT_EQ(expand_home_prefix("~other/data"), "~other/data");
    EXPECT_EQ(expand_home_prefix("/srv/~"), "/srv/~");
    EXPECT_EQ(expand_home_prefix("/"), "/");
}

TEST(DiskUsage, MatchesStatvfs) {
    testing::TempDir dir;
    testing::ScopedEnv home("HOME", dir.path().string());
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(dir.path().c_str(), &fs), 0);
    const auto usage = disk_usage("~");
    ASSERT_TRUE(usage);
    // The total is the fragment size times the block count that statvfs reports for the same
    // directory.
    EXPECT_EQ(usage->total_bytes, static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize);
    EXPECT_LE(usage->used_bytes, usage->total_bytes);
    // A path that does not exist gives no usage.
    EXPECT_EQ(disk_usage("~/does/not/exist"), std::nullopt);
}

TEST(PacmanVersion, TakesTheBannerLine) {
    // The version is the text from "Pacman v" to the end of its line, without the art before it or
    // the spaces after it.
    const std::string banner =
        "\n .--.                  Pacman v6.0.2 - libalpm v13.0.2  \n/ _.-' .-.  .-.  .-.   Copyright (C) 2006-2021\n";
    EXPECT_EQ(pacman_version_from_banner(banner), "Pacman v6.0.2 - libalpm v13.0.2");
    // With the pacman and libalpm versions on separate lines, nothing is found.
    EXPECT_EQ(pacman_version_from_banner("Pacman v7.1.0\nlibalpm v16.0.1\n"), std::nullopt);
    EXPECT_EQ(pacman_version_from_banner(""), std::nullopt);
}

TEST(PacmanVersion, AskedFromTheRealPacman) {
    const auto version = query_pacman_version();
    ASSERT_TRUE(version);
    // Runs the installed pacman, so it needs pacman on the machine running the test.
    EXPECT_EQ(version->rfind("Pacman v", 0), 0U) << *version;
    EXPECT_NE(version->find("libalpm v"), std::string::npos) << *version;
}

}  // namespace
}  // namespace dunefold::pacman
