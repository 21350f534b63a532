// The mirror check against a misbehaving mirror in the test world: each
// fault gives "Err - could not check sync status" on the screen and its own
// warning in the log (echoed to standard error in debug mode).

#include "e2e/world_fixture.hpp"
#include "e2e/world_stats.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace dunefold::test::world {
namespace {

namespace fs = std::filesystem;

using StatsMirror = WorldTest;

/// Replaces every "{url}" in `text` with `url`.
std::string with_url(std::string text, const std::string& url) {
    for (auto at = text.find("{url}"); at != std::string::npos; at = text.find("{url}", at)) {
        text.replace(at, 5, url);
        at += url.size();
    }
    return text;
}

TEST_F(StatsMirror, EachFaultIsReportedAndShownAsAnError) {
    // `warnings` are the texts that must each follow a time stamp in the log, with "{url}" filled
    // in. `lastsync_requests` is how many "GET /lastsync" requests the mirror must have logged: 1
    // when it answers, 2 when it hangs and the program retries, and 0 when no request gets
    // through.
    struct Case {
        const char* name;
        const char* fault;  // nullptr: nothing listens on the port
        bool tls;           // HTTPS with a certificate the program does not trust
        std::vector<std::string> warnings;
        std::size_t lastsync_requests;
    };
    const Case cases[] = {
        {"404", "lastsync-404", false, {"Mirror returned status 404 Not Found"}, 1},
        {"500", "lastsync-500", false, {"Mirror returned status 500 Internal Server Error"}, 1},
        {"not a number",
         "lastsync-garbage",
         false,
         {"Failed to parse timestamp 'last sync: yesterday': invalid digit found in string"},
         1},
        {"empty body",
         "lastsync-empty",
         false,
         {"Failed to parse timestamp '': cannot parse integer from empty string"},
         1},
        {"body far larger than a time stamp", "lastsync-huge", false, {"Failed to read response: "}, 1},
        {"no answer within the timeout",
         "lastsync-hang",
         false,
         {"Failed to fetch {url}/lastsync (retrying): ", "Failed to fetch {url}/lastsync after retry: "},
         2},
        {"connection refused",
         nullptr,
         false,
         {"Failed to fetch {url}/lastsync (retrying): ", "Failed to fetch {url}/lastsync after retry: "},
         0},
        // the handshake fails before any request is made
        {"self-signed certificate not trusted",
         "none",
         true,
         {"Failed to fetch {url}/lastsync (retrying): ", "Failed to fetch {url}/lastsync after retry: "},
         0},
    };
    // A log line starts with "[YYYY-MM-DD HH:MM:SS] ", and the warning must begin right after that
    // stamp.
    const std::regex stamped(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )");
    const std::string binary = world_binary(*m_world).string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<MirrorServer> mirror;
        // The default URL points at a closed port, which gives the connection-refused case. Every
        // case with a fault replaces it with its own mirror's URL.
        std::string url = "http://127.0.0.1:" + std::to_string(closed_port());
        if (c.fault != nullptr) {
            MirrorOptions options;
            options.fault = c.fault;
            options.tls = c.tls;
            mirror.emplace(*m_world, options);
            ASSERT_TRUE(mirror->running());
            url = mirror->url();
        }
        const fs::path home = new_home();
        RunOptions run;
        run.server_url = url;
        run.home = home;
        // Only the two mirror figures are configured, with a TTL of 15, so the mirror check is the
        // only network work the run does.
        run.config_text = stats_config({"mirror_url", "mirror_health"}, 15);
        run.pacman_log = m_world->scratch("pacman.log");

        // With "-d", each warning is also echoed to standard error, and the loop below checks for
        // that echo.
        const ProcessResult r = run_in_world(*m_world, run, {binary, "-d"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto listing = parse_listing(r.out);
        // A missing label compares as an empty string instead of throwing from `at`.
        EXPECT_EQ(listing.count("Mirror URL") ? listing.at("Mirror URL") : "", url);
        EXPECT_EQ(listing.count("Mirror Health") ? listing.at("Mirror Health") : "",
                  "Err - could not check sync status");

        const std::vector<std::string> log = read_lines(home / ".cache/dunefold/dunefold.log");
        for (const std::string& pattern : c.warnings) {
            const std::string warning = with_url(pattern, url);
            const auto found = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
                std::smatch m;
                // `^` ties the match to the start of the line, and the compare at `m.length()`
                // checks that the warning sits directly after the stamp. Warnings ending in ": "
                // are only prefixes, because the error detail after them is not checked.
                return std::regex_search(line, m, stamped) && line.compare(m.length(), warning.size(), warning) == 0;
            });
            EXPECT_TRUE(found != log.end()) << "no log line \"[time] " << warning << "\" in:\n"
                                        << read_file(home / ".cache/dunefold/dunefold.log");
            EXPECT_NE(r.err.find(warning), std::string::npos) << "not echoed in debug mode:\n" << r.err;
        }
        // The log holds exactly the expected warnings and nothing else: two lines for the hang,
        // for example, and one for a 404.
        EXPECT_EQ(log.size(), c.warnings.size()) << read_file(home / ".cache/dunefold/dunefold.log");
        if (mirror) {
            const auto requests = mirror->requests();
            // `rfind(..., 0) == 0` tests whether the line starts with the text, so only lastsync
            // requests are counted.
            const auto lastsync = std::count_if(requests.begin(), requests.end(), [](const std::string& line) {
                return line.rfind("GET /lastsync ", 0) == 0;
            });
            EXPECT_EQ(static_cast<std::size_t>(lastsync), c.lastsync_requests);
            // The mirror check alone never asks for the sync databases.
            EXPECT_TRUE(mirror->database_requests().empty());
        }
        // the upgrade figures are not configured: no refresh runs
        EXPECT_TRUE(refresh_runs(*run.pacman_log).empty());
    }
}

}  // namespace
}  // namespace dunefold::test::world
