/*
 * Validates, repairs and splits UTF-8 through one decoder, decode_one, which reads a single
 * sequence and reports its code point, its byte length and whether it is well formed.
 * is_valid_utf8 stops at the first invalid sequence, decode_utf8_lossy copies valid sequences and
 * writes one U+FFFD for each invalid one, and to_code_points keeps the decoder's code points,
 * U+FFFD for invalid input. char_count and append_utf8 work on bytes directly.
 */
#include "util/utf8.hpp"

#include <cstdint>
#include <optional>

namespace dunefold::util {

namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;  // bytes consumed; for an invalid sequence, its maximal invalid prefix
    bool valid;
};

// Decodes one sequence at the start of `s` (non-empty), following the
// "maximal subpart" rule: an invalid sequence consumes the longest prefix that
// could still have begun a valid one, at least one byte.
Decoded decode_one(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        return {b0, 1, true};
    }
    std::size_t need = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // C0 and C1 could only begin overlong two-byte forms, so they, F5 to FF and stray continuation
    // bytes all reach the else branch and consume one byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0Fu;
        // Narrowing the second byte's range rejects overlongs after E0 (below A0), surrogates
        // after ED (above 9F), overlongs after F0 (below 90) and values past U+10FFFF after F4
        // (above 8F).
        if (b0 == 0xE0) {
            lo = 0xA0;
        }
        if (b0 == 0xED) {
            hi = 0x9F;
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07u;
        if (b0 == 0xF0) {
            lo = 0x90;
        }
        if (b0 == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return {0xFFFD, 1, false};
    }
    std::size_t i = 1;
    for (; i <= need; ++i) {
        // Input that ends early makes the bytes read so far one invalid prefix, e.g. a final E2 82
        // gives length 2 and one U+FFFD.
        if (i >= s.size()) {
            return {0xFFFD, i, false};
        }
        const auto b = static_cast<unsigned char>(s[i]);
        const unsigned char first_lo = (i == 1) ? lo : 0x80;
        const unsigned char first_hi = (i == 1) ? hi : 0xBF;
        // The offending byte is not consumed, so it starts the next sequence: E2 41 gives U+FFFD
        // and then 'A'.
        if (b < first_lo || b > first_hi) {
            return {0xFFFD, i, false};
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // After the loop i is need + 1, the full byte length of the sequence.
    return {cp, i, true};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const Decoded d = decode_one(bytes);
        if (!d.valid) {
            return false;
        }
        bytes.remove_prefix(d.length);
    }
    return true;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // Every value from 0x10000 up takes this branch, so values above U+10FFFF are not rejected
        // here.
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const Decoded d = decode_one(bytes);
        if (d.valid) {
            // Valid sequences are copied byte for byte rather than encoded again.
            out.append(bytes.substr(0, d.length));
        } else {
            append_utf8(out, 0xFFFD);
        }
        bytes.remove_prefix(d.length);
    }
    return out;
}

std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) {
        // Count every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

std::u32string to_code_points(std::string_view text) {
    std::u32string out;
    while (!text.empty()) {
        const Decoded d = decode_one(text);
        out.push_back(d.code_point);
        text.remove_prefix(d.length);
    }
    return out;
}

}  // namespace dunefold::util
