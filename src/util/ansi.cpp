#include "util/ansi.hpp"

namespace dunefold::util {

std::string strip_ansi(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_escape = false;
    // ESC and "m" are ASCII, so walking bytes gives the same result as walking
    // characters: bytes of a multi-byte character are never ESC or "m".
    for (const char c : text) {
        if (c == '\x1b') {
            in_escape = true;
        } else if (in_escape) {
            if (c == 'm') {
                in_escape = false;
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace dunefold::util
