/*
 * Parses colour specifications and wraps text in SGR escape sequences. parse_color normalises the
 * spec (decoded to code points, White_Space trimmed, lower-cased), then reads either "#rrggbb"
 * into an Rgb or one of the names into an Indexed palette entry. StyledText::str writes
 * background, then foreground, through append_color, and closes them with a full reset after bold
 * text or with the per-layer default sequences otherwise. Both paths consult colors_disabled,
 * which reads NO_COLOR once per process and replaces every colour sequence with ESC[m.
 */
#include "color/color.hpp"

#include "util/utf8.hpp"

#include <array>
#include <cstdlib>

namespace dunefold::color {

namespace {

// Names are stored as UTF-32 so they compare directly with the normalised spec; index is a palette
// entry from 0 to 15, with several aliases sharing one.
struct NamedColor {
    std::u32string_view name;
    std::uint8_t index;
};

// The plain names are the dark colours; "white" is the bright one.
constexpr std::array<NamedColor, 25> k_names = {{
    {U"black", 0},        {U"red", 1},           {U"dark_red", 1},       {U"green", 2},
    {U"dark_green", 2},   {U"yellow", 3},        {U"dark_yellow", 3},    {U"blue", 4},
    {U"dark_blue", 4},    {U"magenta", 5},       {U"dark_magenta", 5},   {U"cyan", 6},
    {U"dark_cyan", 6},    {U"grey", 7},          {U"gray", 7},           {U"dark_grey", 8},
    {U"dark_gray", 8},    {U"bright_red", 9},    {U"bright_green", 10},  {U"bright_yellow", 11},
    {U"bright_blue", 12}, {U"bright_magenta", 13}, {U"bright_cyan", 14}, {U"white", 15},
    {U"bright_white", 15},
}};

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Lower-casing as far as it can change a match: every colour text that matches
// is ASCII, and the only characters outside ASCII whose lower case is ASCII
// is the Kelvin sign (to "k"). Every other character outside ASCII keeps the
// text from matching, whatever its lower case is.
char32_t to_lower(char32_t c) {
    if (c >= U'A' && c <= U'Z') {
        return c + (U'a' - U'A');
    }
    if (c == 0x212A) {
        return U'k';
    }
    return c;
}

std::u32string normalise(std::string_view spec) {
    // Trimming and lower-casing work on code points, so non-ASCII white space such as U+00A0 or
    // U+3000 around a name is removed as well.
    const std::u32string chars = util::to_code_points(util::decode_utf8_lossy(spec));
    std::size_t begin = 0;
    std::size_t end = chars.size();
    while (begin < end && is_white_space(chars[begin])) {
        ++begin;
    }
    while (end > begin && is_white_space(chars[end - 1])) {
        --end;
    }
    std::u32string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        out.push_back(to_lower(chars[i]));
    }
    return out;
}

// Only lower-case letters are accepted because normalise has already lower-cased the spec.
std::optional<std::uint8_t> hex_digit(char32_t c) {
    if (c >= U'0' && c <= U'9') {
        return static_cast<std::uint8_t>(c - U'0');
    }
    if (c >= U'a' && c <= U'f') {
        return static_cast<std::uint8_t>(c - U'a' + 10);
    }
    return std::nullopt;
}

std::optional<std::uint8_t> hex_pair(char32_t high, char32_t low) {
    const auto h = hex_digit(high);
    const auto l = hex_digit(low);
    if (!h || !l) {
        return std::nullopt;
    }
    // High digit times 16 plus low: "ff" gives 255, "80" gives 128.
    return static_cast<std::uint8_t>(*h * 16 + *l);
}

// NO_COLOR is read once, at the first colour sequence; the first value wins.
bool colors_disabled() {
    // A function-local static is initialised once, on first use; NO_COLOR set to an empty string
    // counts as unset.
    static const bool disabled = [] {
        const char* value = std::getenv("NO_COLOR");
        return value != nullptr && value[0] != '\0';
    }();
    return disabled;
}

// ESC[<layer>;5;nm or ESC[<layer>;2;r;g;bm, or the bare ESC[m under NO_COLOR.
void append_color(std::string& out, const char* layer, const Color& color) {
    if (colors_disabled()) {
        out += "\x1b[m";
        return;
    }
    out += "\x1b[";
    out += layer;
    if (const auto* indexed = std::get_if<Indexed>(&color)) {
        // std::to_string takes the uint8_t promoted to int, so the index is written as digits:
        // Indexed{11} in the foreground layer gives ESC[38;5;11m.
        out += ";5;" + std::to_string(indexed->index);
    } else {
        const auto& rgb = std::get<Rgb>(color);
        // Rgb{255, 128, 0} as foreground gives ESC[38;2;255;128;0m.
        out += ";2;" + std::to_string(rgb.r) + ";" + std::to_string(rgb.g) + ";" + std::to_string(rgb.b);
    }
    out += "m";
}

void append_reset(std::string& out, const char* sequence) {
    out += colors_disabled() ? "\x1b[m" : sequence;
}

}  // namespace

std::optional<Color> parse_color(std::string_view spec) {
    const std::u32string text = normalise(spec);
    // "none", an empty or all-white-space spec, and any spec that matches nothing all give the
    // same absent result, so the caller cannot tell them apart.
    if (text.empty() || text == U"none") {
        return std::nullopt;
    }
    if (text.front() == U'#') {
        // Exactly seven characters, "#" and three hex pairs, so short forms like "#f80" are
        // rejected.
        if (text.size() != 7) {
            return std::nullopt;
        }
        const auto r = hex_pair(text[1], text[2]);
        const auto g = hex_pair(text[3], text[4]);
        const auto b = hex_pair(text[5], text[6]);
        if (!r || !g || !b) {
            return std::nullopt;
        }
        return Rgb{*r, *g, *b};
    }
    for (const auto& named : k_names) {
        if (text == named.name) {
            return Indexed{named.index};
        }
    }
    return std::nullopt;
}

std::string StyledText::str() const {
    std::string out;
    out.reserve(content.size() + 32);
    if (background) {
        append_color(out, "48", *background);
    }
    if (foreground) {
        append_color(out, "38", *foreground);
    }
    // ESC[0m resets every attribute, colours included, so no separate colour resets follow bold
    // text; the bold sequences are written even under NO_COLOR.
    if (bold) {
        out += "\x1b[1m";
        out += content;
        out += "\x1b[0m";
        return out;
    }
    out += content;
    // Background and foreground are each closed with their own default sequence, ESC[49m and
    // ESC[39m, so only the colours set here are undone.
    if (background) {
        append_reset(out, "\x1b[49m");
    }
    if (foreground) {
        append_reset(out, "\x1b[39m");
    }
    return out;
}

std::string fg(std::string_view content, const std::optional<Color>& color) {
    return StyledText{content, color, std::nullopt, false}.str();
}

std::string fg_bold(std::string_view content, const std::optional<Color>& color) {
    return StyledText{content, color, std::nullopt, true}.str();
}

std::string bg(std::string_view content, const std::optional<Color>& color) {
    return StyledText{content, std::nullopt, color, false}.str();
}

}  // namespace dunefold::color
