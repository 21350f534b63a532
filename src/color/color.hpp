#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace dunefold::color {

/// A colour of the terminal's 16-colour palette, sent in the 256-colour form.
struct Indexed {
    std::uint8_t index;
    friend bool operator==(const Indexed&, const Indexed&) = default;
};

/// A 24-bit colour, sent in the direct-colour form.
struct Rgb {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

using Color = std::variant<Indexed, Rgb>;

/// Parses a colour specification (24 names, "#RRGGBB", "none", trimmed and
/// lower-cased first). Anything else gives no colour, silently.
std::optional<Color> parse_color(std::string_view spec);

/// Text to be written with optional colours and bold. Formatted at once.
struct StyledText {
    std::string_view content;
    std::optional<Color> foreground;
    std::optional<Color> background;
    bool bold = false;

    /// The content with its SGR sequences, in the fixed order: background,
    /// foreground, then bold + content + ESC[0m, or content + ESC[49m/ESC[39m.
    /// Honours NO_COLOR (decided once per process).
    [[nodiscard]] std::string str() const;
};

/// Shorthands for the three shapes the display uses.
std::string fg(std::string_view content, const std::optional<Color>& color);
std::string fg_bold(std::string_view content, const std::optional<Color>& color);
std::string bg(std::string_view content, const std::optional<Color>& color);

}  // namespace dunefold::color
