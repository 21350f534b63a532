/*
 * Compares program output with golden files stored as text: ESC is written as "\e" and a backslash
 * as "\\", and decoding reverses this. When the comparison fails, the first differing line is
 * reported in that readable form.
 */
#include "golden.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace dunefold::test {

namespace {

// getline drops the last line feed, so "a\n" and "a" both give {"a"}; that is why the final
// message in expect_golden can be reached.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::filesystem::path golden_path(std::string_view name) {
    return std::filesystem::path(DUNEFOLD_SOURCE_DIR) / "tests/ui/golden" / (std::string(name) + ".txt");
}

// Only "\e" and "\\" are escapes: "\\e" decodes to a backslash followed by "e", and any other
// backslash, including a final one, is kept as it is.
std::string decode_golden(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'e' || text[i + 1] == '\\')) {
            bytes += text[i + 1] == 'e' ? '\x1b' : '\\';
            ++i;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

std::string encode_golden(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        if (c == '\x1b') {
            text += "\\e";
        } else if (c == '\\') {
            text += "\\\\";
        } else {
            text += c;
        }
    }
    return text;
}

// In update mode the file is rewritten and nothing is compared, so the test passes whatever the
// output is.
void expect_golden(std::string_view name, const std::string& actual) {
    const auto path = golden_path(name);
    if (const char* update = std::getenv("DUNEFOLD_UPDATE_GOLDEN"); update != nullptr && *update == '1') {
        write_file(path, encode_golden(actual));
        return;
    }
    // ASSERT returns only from this function; the caller goes on running.
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const std::string expected = decode_golden(read_file(path));
    if (expected == actual) {
        return;
    }
    // Name the first differing line in readable form.
    const auto want = split_lines(encode_golden(expected));
    // Comparing the encoded forms makes escape sequences visible in the message as "\e".
    const auto got = split_lines(encode_golden(actual));
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "<none>";
        const std::string g = i < got.size() ? got[i] : "<none>";
        if (w != g) {
            ADD_FAILURE() << name << ": line " << i + 1 << " differs\n  expected: [" << w << "]\n  actual:   [" << g
                          << "]";
            return;
        }
    }
    ADD_FAILURE() << name << ": the screens differ only in their final line feeds";
}

}  // namespace dunefold::test
