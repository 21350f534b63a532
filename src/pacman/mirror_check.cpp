/*
 * Measures how long ago a pacman mirror synchronised, by fetching its "lastsync" file with
 * libcurl. check_mirror_sync_age builds an easy handle limited to HTTP and HTTPS and runs fetch
 * once, or twice if no response came. It then rejects non-2xx statuses and failed or oversized
 * transfers. Attempt holds each try's curl code, status, body and error text, and collect_body
 * fills the body during the transfer. The trimmed body is parsed by parse_decimal_i64 and turned
 * into hours by sync_age_hours, and each failure is logged and ends in an empty optional.
 */
#include "pacman/mirror_check.hpp"

#include "pacman/curl_owner.hpp"
#include "pacman/text_file.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

#include <array>
#include <limits>
#include <utility>

namespace dunefold::pacman {

namespace {

// One status code and its standard reason phrase; http_status_text searches these.
struct ReasonPhrase {
    long code;
    const char* phrase;
};

constexpr ReasonPhrase k_reason_phrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// What one attempt of the request brought back.
struct Attempt {
    // Result of curl_easy_perform. An abort from collect_body shows up here as a failure code.
    CURLcode code = CURLE_OK;
    long status = 0;  // 0 until a response's status line arrived
    bool body_too_large = false;
    std::string body;
    std::string error;

    // Also true when the transfer failed after the status line arrived, such as a body that grew
    // past the limit. Such cases skip the retry and are reported by the later checks.
    [[nodiscard]] bool got_response() const { return code == CURLE_OK || status != 0; }
};

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* attempt = static_cast<Attempt*>(user);
    const std::size_t bytes = size * count;
    // Checking before appending keeps body within k_lastsync_body_limit, and a chunk that would
    // cross the limit is dropped whole.
    if (attempt->body.size() + bytes > k_lastsync_body_limit) {
        attempt->body_too_large = true;
        return 0;  // aborts the transfer
    }
    attempt->body.append(data, bytes);
    return bytes;
}

Attempt fetch(CURL* handle) {
    Attempt attempt;
    // The error buffer lives on this stack frame, so it is detached again before returning and
    // curl keeps no pointer to it.
    std::array<char, CURL_ERROR_SIZE> error_buffer{};
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer.data());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect_body);
    // The options are set on each call, so a retry on the same handle writes into its own Attempt.
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &attempt);
    attempt.code = curl_easy_perform(handle);
    // The response code stays 0 when no status line arrived, and got_response relies on that.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &attempt.status);
    // The message about the size limit takes precedence over curl's generic write error.
    if (attempt.body_too_large) {
        attempt.error = "response body is larger than " + std::to_string(k_lastsync_body_limit) + " bytes";
    } else if (attempt.code != CURLE_OK) {
        // Curl's detailed buffer text is preferred; an empty buffer falls back to the generic text
        // for the code.
        attempt.error = error_buffer[0] != '\0' ? std::string(error_buffer.data()) : curl_easy_strerror(attempt.code);
    }
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    return attempt;
}

std::optional<CurlEasy> build_client(const std::string& url, std::chrono::milliseconds timeout, std::string& error) {
    if (!ensure_curl_global_init()) {
        error = "curl_global_init failed";
        return std::nullopt;
    }
    CurlEasy handle(curl_easy_init());
    if (!handle) {
        error = "curl_easy_init failed";
        return std::nullopt;
    }
    // All options are applied in order inside the brace initializer, and the loop then reports the
    // first one that failed.
    const CURLcode codes[] = {
        curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str()),
        curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count())),
        // The check runs on a worker thread: no signals for timeouts.
        curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L),
        curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L),
        curl_easy_setopt(handle.get(), CURLOPT_MAXREDIRS, 10L),
        // The URL comes from a file; never let it reach anything but the web.
        curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, "http,https"),
        curl_easy_setopt(handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
    };
    for (const CURLcode code : codes) {
        if (code != CURLE_OK) {
            error = curl_easy_strerror(code);
            return std::nullopt;
        }
    }
    return handle;
}

}  // namespace

std::string http_status_text(long code) {
    // A linear scan: 404 gives "404 Not Found", and 999 gives "999 <unknown status code>".
    for (const auto& entry : k_reason_phrases) {
        if (entry.code == code) {
            return std::to_string(code) + " " + entry.phrase;
        }
    }
    return std::to_string(code) + " <unknown status code>";
}

util::Result<std::int64_t> parse_decimal_i64(std::string_view text) {
    if (text.empty()) {
        return util::failure("cannot parse integer from empty string");
    }
    bool negative = false;
    // A lone "+" or "-" is reported as an invalid digit, not read as zero.
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
        if (text.empty()) {
            return util::failure("invalid digit found in string");
        }
    }
    // Example: "-12" goes 0*10-1 = -1, then -1*10-2 = -12. "-9223372036854775808" ends exactly at
    // the lowest int64_t, while the same digits with no sign overflow.
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return util::failure("invalid digit found in string");
        }
        const int digit = c - '0';
        // Accumulate toward the sign so that the most negative value fits.
        if (__builtin_mul_overflow(value, 10, &value) ||
            (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value))) {
            return util::failure(negative ? "number too small to fit in target type"
                                          : "number too large to fit in target type");
        }
    }
    return value;
}

double sync_age_hours(std::int64_t lastsync, std::int64_t now) {
    std::int64_t seconds = 0;
    // An absurd body can put the difference beyond 64 bits; then subtract in
    // floating point, which is exact enough for such an age.
    const double difference = __builtin_sub_overflow(now, lastsync, &seconds)
                                  ? static_cast<double>(now) - static_cast<double>(lastsync)
                                  : static_cast<double>(seconds);
    // Example: a lastsync 5400 seconds before now gives 1.5, and a lastsync in the future gives
    // 0.0.
    const double hours = difference / 3600.0;
    return hours > 0.0 ? hours : 0.0;
}

std::optional<double> check_mirror_sync_age(const std::string& mirror_url, bool debug,
                                            std::chrono::milliseconds timeout) {
    // The mirror URL is used exactly as given before "/lastsync" is appended.
    const std::string request_url = mirror_url + "/lastsync";
    std::string build_error;
    auto client = build_client(request_url, timeout, build_error);
    if (!client) {
        util::log_message("Failed to build HTTP client: " + build_error, debug);
        return std::nullopt;
    }

    Attempt attempt = fetch(client->get());
    // Only a missing response is retried, once and at once; an HTTP error status is never retried.
    if (!attempt.got_response()) {
        util::log_message("Failed to fetch " + request_url + " (retrying): " + attempt.error, debug);
        attempt = fetch(client->get());
        if (!attempt.got_response()) {
            util::log_message("Failed to fetch " + request_url + " after retry: " + attempt.error, debug);
            return std::nullopt;
        }
    }
    // The status is checked before the curl code, so a failed transfer that has a non-2xx status
    // is logged as that status.
    if (attempt.status < 200 || attempt.status > 299) {
        util::log_message("Mirror returned status " + http_status_text(attempt.status), debug);
        return std::nullopt;
    }
    // A 2xx response can still end with a failed or oversized body; those cases stop here.
    if (attempt.code != CURLE_OK || attempt.body_too_large) {
        util::log_message("Failed to read response: " + attempt.error, debug);
        return std::nullopt;
    }

    // Invalid bytes are replaced rather than rejected, and surrounding whitespace is trimmed
    // before parsing.
    const std::string body = util::decode_utf8_lossy(attempt.body);
    const std::string_view text = trim(body);
    const auto lastsync = parse_decimal_i64(text);
    if (!lastsync) {
        util::log_message("Failed to parse timestamp '" + std::string(text) + "': " + lastsync.error(), debug);
        return std::nullopt;
    }
    // now is in whole Unix seconds, the same unit as lastsync.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return sync_age_hours(lastsync.value(), static_cast<std::int64_t>(now));
}

}  // namespace dunefold::pacman
