/*
 * Checks the mirror health helpers and check_mirror_sync_age. That function fetches
 * "<url>/lastsync", parses the body as signed decimal Unix seconds and turns it into hours since
 * then. Every failure gives no value and one warning in the log, which is also echoed to stderr in
 * debug mode. The live tests run a LocalHttpServer per case: a reply of any status is taken once,
 * while a failed or timed-out fetch is tried exactly twice.
 */
#include "pacman/mirror_check.hpp"

#include "local_http_server.hpp"
#include "test_env.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dunefold::pacman {
namespace {

using namespace std::chrono_literals;

std::int64_t now_secs() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(HttpStatusText, UsesTheStandardPhrase) {
    EXPECT_EQ(http_status_text(404), "404 Not Found");
    EXPECT_EQ(http_status_text(418), "418 I'm a teapot");
    EXPECT_EQ(http_status_text(503), "503 Service Unavailable");
    // Codes without a standard phrase, inside or outside the usual range, get "<unknown status
    // code>".
    EXPECT_EQ(http_status_text(499), "499 <unknown status code>");
    EXPECT_EQ(http_status_text(999), "999 <unknown status code>");
}

TEST(ParseDecimalI64, AcceptsSignedDigitsOnly) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> value;
        std::string error;
    };
    // Only an optional sign followed by digits parses, within the int64 range; a lone sign,
    // spaces, a decimal point or markup are invalid digits, and overflow is reported separately on
    // each side.
    const Case cases[] = {
        {"1700000000", 1700000000, ""},
        {"+5", 5, ""},
        {"-5", -5, ""},
        {"9223372036854775807", INT64_MAX, ""},
        {"-9223372036854775808", INT64_MIN, ""},
        {"", std::nullopt, "cannot parse integer from empty string"},
        {"-", std::nullopt, "invalid digit found in string"},
        {"12 34", std::nullopt, "invalid digit found in string"},
        {"1.5", std::nullopt, "invalid digit found in string"},
        {"<html>", std::nullopt, "invalid digit found in string"},
        {"9223372036854775808", std::nullopt, "number too large to fit in target type"},
        {"-9223372036854775809", std::nullopt, "number too small to fit in target type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = parse_decimal_i64(c.text);
        if (c.value) {
            ASSERT_TRUE(result.ok()) << result.error();
            EXPECT_EQ(result.value(), *c.value);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

TEST(SyncAgeHours, NeverNegative) {
    // 5400 seconds after the sync is 1.5 hours.
    EXPECT_DOUBLE_EQ(sync_age_hours(1000, 1000 + 36 * 3600), 36.0);
    EXPECT_DOUBLE_EQ(sync_age_hours(1000, 1000 + 5400), 1.5);
    // A sync time later than now gives 0, never a negative age.
    EXPECT_DOUBLE_EQ(sync_age_hours(2000, 1000), 0.0);
    // Even the smallest possible sync time must give a positive age, not one wrapped around by the
    // subtraction.
    EXPECT_GT(sync_age_hours(INT64_MIN, 1000), 0.0);
}

// One check against a real server on 127.0.0.1 per case; the warning log goes
// to a temporary cache directory.
TEST(CheckMirrorSyncAge, AnswersOfTheMirror) {
    struct Case {
        const char* name;
        testing::HttpReply reply;
        std::optional<double> hours;  // compared to 0.01 hours
        std::string warning;          // expected in the log; empty: no log line
    };
    // A lastsync 36 hours old, as text, shared by the first case.
    const std::string now_36h = std::to_string(now_secs() - 36 * 3600);
    const Case cases[] = {
        {"36 hours, trailing line feed", {200, "OK", now_36h + "\n"}, 36.0, ""},
        {"future time", {200, "OK", std::to_string(now_secs() + 7200)}, 0.0, ""},
        {"not found", {404, "Not Found", "nope"}, std::nullopt, "Mirror returned status 404 Not Found"},
        {"unknown code", {499, "Whatever", "1"}, std::nullopt, "Mirror returned status 499 <unknown status code>"},
        {"not a number", {200, "OK", " <html>hi</html>\n"}, std::nullopt,
         "Failed to parse timestamp '<html>hi</html>': invalid digit found in string"},
        {"empty body", {200, "OK", ""}, std::nullopt,
         "Failed to parse timestamp '': cannot parse integer from empty string"},
        {"huge body", {200, "OK", std::string(200 * 1024, '1')}, std::nullopt,
         "Failed to read response: response body is larger than 65536 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::CapturedLog log;
        std::string requested;
        testing::LocalHttpServer server([&](const std::string& path) {
            requested = path;
            return c.reply;
        });
        // "/lastsync" is appended to the given URL, so "/arch" becomes the request path
        // "/arch/lastsync".
        const auto hours = check_mirror_sync_age(server.url() + "/arch", false, 2s);
        EXPECT_EQ(requested, "/arch/lastsync");
        EXPECT_EQ(server.requests(), 1) << "a response is never retried";
        ASSERT_EQ(hours.has_value(), c.hours.has_value());
        if (hours) {
            EXPECT_NEAR(*hours, *c.hours, 0.01);
        }
        if (c.warning.empty()) {
            EXPECT_EQ(log.text(), "");
        } else {
            EXPECT_NE(log.text().find("] " + c.warning + "\n"), std::string::npos) << log.text();
        }
    }
}

// A port that nobody listens on: bind, read the port, close.
std::uint16_t closed_port() {
    // Binding to port 0 makes the system pick the port; it is read back and the socket closed, so
    // a connection to it is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(CheckMirrorSyncAge, RetriesOnceWhenNoResponseArrives) {
    testing::CapturedLog log;
    const std::string url = "http://127.0.0.1:" + std::to_string(closed_port());
    // Neither attempt gets a response, so the check gives nothing after its one retry.
    EXPECT_EQ(check_mirror_sync_age(url, false, 2s), std::nullopt);
    const std::string text = log.text();
    const std::string request = url + "/lastsync";
    const auto first = text.find("] Failed to fetch " + request + " (retrying): ");
    const auto second = text.find("] Failed to fetch " + request + " after retry: ");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(second, std::string::npos) << text;
    // The retrying warning must come before the final one.
    EXPECT_LT(first, second);
}

TEST(CheckMirrorSyncAge, GivesUpAfterTwoTimeouts) {
    testing::CapturedLog log;
    // The fourth field is hang, so every connection is accepted and never answered.
    testing::LocalHttpServer server([](const std::string&) { return testing::HttpReply{200, "OK", "1", true}; });
    const auto start = std::chrono::steady_clock::now();
    // Each attempt waits the full 300 ms, and there are two, so at least 600 ms must pass.
    EXPECT_EQ(check_mirror_sync_age(server.url(), false, 300ms), std::nullopt);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(server.requests(), 2);
    EXPECT_GE(elapsed, 600ms);
    EXPECT_NE(log.text().find("after retry: "), std::string::npos) << log.text();
}

TEST(CheckMirrorSyncAge, DebugEchoesTheWarning) {
    testing::CapturedLog log;
    testing::LocalHttpServer server([](const std::string&) { return testing::HttpReply{404, "Not Found", ""}; });
    ::testing::internal::CaptureStderr();
    // With the first flag set to true, the warning also goes to stderr, with the same "] " prefix
    // as in the log.
    check_mirror_sync_age(server.url(), true, 2s);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("] Mirror returned status 404 Not Found\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace dunefold::pacman
