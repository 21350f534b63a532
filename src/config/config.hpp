#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

/// The configuration records. Every field carries its built-in default, so a
/// default-constructed `Config` is the built-in default configuration.
namespace dunefold::config {

enum class TitleStyle { Stacked, Embedded };
enum class TitleAlign { Left, Center, Right };

/// Either a width text ("title", "content" or any other text) or a fixed
/// non-negative width in characters.
using TitleWidth = std::variant<std::string, std::uint64_t>;

inline constexpr std::array<std::string_view, 13> DEFAULT_STATS = {
    "title",          "installed",         "upgradable", "last_update", "download_size",
    "installed_size", "net_upgrade_size",  "orphaned_packages",         "cache_size",
    "disk",           "mirror_url",        "mirror_health",             "colors",
};

inline std::vector<std::string> default_stats() {
    return {DEFAULT_STATS.begin(), DEFAULT_STATS.end()};
}

struct TitleConfig {
    std::string text = "default";
    std::string text_color = "bright_yellow";
    std::string line_color = "none";
    TitleStyle style = TitleStyle::Stacked;
    TitleWidth width = std::string("title");
    std::optional<TitleAlign> align;  // absent: left for stacked, center for embedded
    std::string line = "-";
    std::string left_cap;
    std::string right_cap;
    std::uint64_t padding = 0;
};

struct GlyphConfig {
    std::string glyph = ": ";
    std::string color;  // empty: no colour
    bool align = false;
};

struct PaletteConfig {
    std::string style = "blocks";
    std::uint64_t spacing = 1;
};

struct StatColorOverride {
    std::optional<std::string> label;
    std::optional<std::string> stat;
};

struct ColorsConfig {
    std::string label = "bright_yellow";
    std::string stat;  // empty: no colour
    /// Every key of [display.colors] other than label and stat, by stat key.
    std::unordered_map<std::string, StatColorOverride> overrides;
};

struct DisplayConfig {
    std::vector<std::string> stats = default_stats();
    std::string ascii = "PACMAN_DEFAULT";
    std::string ascii_color = "yellow";
    std::string image;  // empty: no image
    GlyphConfig glyph;
    PaletteConfig palette;
    ColorsConfig colors;
    std::unordered_map<std::string, std::string> labels;
    TitleConfig title;  // the deprecated single title, drawn by the entry "title"
    std::unordered_map<std::string, TitleConfig> titles;
};

struct DiskConfig {
    std::string path = "/";
};

struct CacheConfig {
    std::uint32_t ttl_minutes = 15;
};

struct Config {
    DisplayConfig display;
    CacheConfig cache;
    DiskConfig disk;
};

}  // namespace dunefold::config

namespace dunefold::embedded {
extern const std::string_view DEFAULT_CONFIG_TEMPLATE_DATA;
}

namespace dunefold::config {
/// The commented default file, byte for byte (107 lines).
inline const std::string_view& DEFAULT_CONFIG_TEMPLATE = embedded::DEFAULT_CONFIG_TEMPLATE_DATA;
}  // namespace dunefold::config
