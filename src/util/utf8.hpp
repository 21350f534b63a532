#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dunefold::util {

/// Whether the bytes are well-formed UTF-8 (no surrogates, no overlongs).
bool is_valid_utf8(std::string_view bytes);

/// Decodes bytes as UTF-8, replacing every invalid sequence with U+FFFD the
/// way a lossy decoder does (one replacement per maximal invalid prefix).
std::string decode_utf8_lossy(std::string_view bytes);

/// Number of Unicode scalar values in valid UTF-8 text. Display widths in this
/// program are counted this way, never in bytes or terminal columns.
std::size_t char_count(std::string_view text);

/// Appends the UTF-8 encoding of one scalar value.
void append_utf8(std::string& out, char32_t code_point);

/// Splits valid UTF-8 text into its code points.
std::u32string to_code_points(std::string_view text);

}  // namespace dunefold::util
