/*
 * Table-driven tests for the text utilities: stripping ANSI escapes, lossy UTF-8 decoding and
 * validation, code-point counting and elapsed-time formatting. Each row runs under SCOPED_TRACE so
 * a failure names its case.
 */
#include "util/ansi.hpp"
#include "util/elapsed.hpp"
#include "util/utf8.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace dunefold::util {
namespace {

struct TextCase {
    const char* name;
    std::string_view input;
    std::string_view expected;
};

TEST(StripAnsi, RemovesFromEscUpToTheNextM) {
    // Everything from ESC up to and including the next m is dropped, whatever lies between. An ESC
    // with no later m removes the rest of the input.
    const TextCase cases[] = {
        {"no escape", "plain text", "plain text"},
        {"empty", "", ""},
        {"colour between letters", "a\x1b[38;5;11mb", "ab"},
        {"bold and reset", "\x1b[1mTitle\x1b[0m", "Title"},
        {"bare reset", "x\x1b[my", "xy"},
        {"esc at the end", "abc\x1b", "abc"},
        {"esc with no m removes the rest", "\x1b[2Kabc", ""},
        {"cursor move eats up to a later m", "\x1b[1Aup more", "ore"},
        {"esc inside an escape", "a\x1b[3\x1b[1mb", "ab"},
        {"m right after esc ends it", "a\x1bmb", "ab"},
        {"carriage return kept", "a\rb\x1b[0m\n", "a\rb\n"},
        {"multi-byte text kept", "\x1b[36m\u2801\x1b[0m d\u00fcne", "\u2801 d\u00fcne"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(strip_ansi(c.input), c.expected);
    }
}

TEST(Utf8, LossyDecodingReplacesEachMaximalInvalidPrefix) {
    // Each maximal invalid prefix becomes one U+FFFD. A truncated sequence gives one; overlong,
    // surrogate and out-of-range forms give one per byte, since their second byte is already not
    // allowed after that lead.
    const TextCase cases[] = {
        {"ascii", "abc", "abc"},
        {"valid multi-byte", "d\u00fcne \u2801 \U0001F600", "d\u00fcne \u2801 \U0001F600"},
        {"lone continuation", "a\x80z", "a\uFFFDz"},
        {"invalid lead", "\xff\xfe", "\uFFFD\uFFFD"},
        {"overlong two-byte", "\xc0\xaf", "\uFFFD\uFFFD"},
        {"overlong three-byte", "\xe0\x80\xaf", "\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"truncated three-byte", "\xe2\x82", "\uFFFD"},
        {"truncated then ascii", "\xe2\x82z", "\uFFFDz"},
        {"truncated four-byte", "\xf0\x9f\x98", "\uFFFD"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"bad second of four", "\xf0\x9fx", "\uFFFDx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_utf8_lossy(c.input), c.expected);
        // Valid input decodes unchanged, so validity is expected exactly when a row's input equals
        // its decoding.
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected);
    }
}

TEST(Utf8, CharCountCountsScalarValues) {
    EXPECT_EQ(char_count(""), 0u);
    EXPECT_EQ(char_count("abc"), 3u);
    // Counts code points, not bytes, so the two-byte ü counts once.
    EXPECT_EQ(char_count("d\u00fcne"), 4u);
    // Two three-byte characters, a blank and a four-byte character make 4.
    EXPECT_EQ(char_count("\u2801\u2809 \U0001F600"), 4u);
    EXPECT_EQ(to_code_points("a\u00fc\U0001F600"), (std::u32string{U'a', U'\u00fc', U'\U0001F600'}));
}

struct ElapsedCase {
    std::chrono::nanoseconds elapsed;
    const char* expected;
};

TEST(FormatElapsed, LargestUnitWithExactFraction) {
    using namespace std::chrono_literals;
    // The largest unit in which the value reaches 1 is used, with the remainder as decimals and
    // trailing zeros dropped. For example, 3250us gives 3.25ms, and 61s stays in seconds.
    const ElapsedCase cases[] = {
        {1500ms, "1.5s"},
        {2ms, "2ms"},
        {12345ns, "12.345\u00b5s"},
        {17ns, "17ns"},
        {0ns, "0ns"},
        {999ns, "999ns"},
        {1us, "1\u00b5s"},
        {1000001ns, "1.000001ms"},
        {1000000001ns, "1.000000001s"},
        {61s, "61s"},
        {3250us, "3.25ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(format_elapsed(c.elapsed), c.expected);
    }
}

}  // namespace
}  // namespace dunefold::util
