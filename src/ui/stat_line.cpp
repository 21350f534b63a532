/*
 * Turns one statistic into a line of label, glyph and value, and measures that line's width.
 * Labels come from `display.labels` or a built-in table. Colours come from per-statistic overrides
 * keyed by stat_key, falling back to `display.colors`. stat_value_text yields the uncoloured
 * value: it serves stat_line_width for measuring, plain_text for listing, and value_part, which
 * colours it. label_width has to be computed over the whole entry list before drawing, so that
 * every label pads to the same width.
 */
#include "ui/stat_line.hpp"

#include "color/color.hpp"
#include "ui/value_text.hpp"
#include "util/utf8.hpp"

#include <algorithm>

namespace dunefold::ui {

using config::StatKind;

namespace {

// Indexes 9 to 11 of the 256-colour palette are the bright red, green and yellow of the 16
// standard colours.
constexpr color::Indexed k_bright_red{9};
constexpr color::Indexed k_bright_green{10};
constexpr color::Indexed k_bright_yellow{11};

// The disk label embeds the configured path, so "/" gives "Disk (/)". The trailing empty return
// only covers values outside the enumeration.
std::string default_label(StatKind kind, const config::Config& config) {
    switch (kind) {
        case StatKind::Installed:
            return "Installed";
        case StatKind::Upgradable:
            return "Upgradable";
        case StatKind::LastUpdate:
            return "Last System Update";
        case StatKind::DownloadSize:
            return "Download Size";
        case StatKind::InstalledSize:
            return "Installed Size";
        case StatKind::NetUpgradeSize:
            return "Net Upgrade Size";
        case StatKind::OrphanedPackages:
            return "Orphaned Packages";
        case StatKind::CacheSize:
            return "Package Cache";
        case StatKind::MirrorUrl:
            return "Mirror URL";
        case StatKind::MirrorHealth:
            return "Mirror Health";
        case StatKind::Disk:
            return "Disk (" + config.disk.path + ")";
    }
    return {};
}

// Overrides are keyed by the statistic's key string. The returned pointer refers into config and
// is valid only while config lives.
const config::StatColorOverride* find_override(StatKind kind, const config::Config& config) {
    const auto& overrides = config.display.colors.overrides;
    const auto it = overrides.find(std::string(config::stat_key(kind)));
    return it == overrides.end() ? nullptr : &it->second;
}

// A present override decides on its own, even when it names no colour.
std::optional<color::Color> label_color(const config::StatColorOverride* entry,
                                        const config::Config& config) {
    if (entry != nullptr && entry->label) {
        return color::parse_color(*entry->label);
    }
    return color::parse_color(config.display.colors.label);
}

// Same rule as label_color, but for the override's `stat` field against `display.colors.stat`.
std::optional<color::Color> value_color(const config::StatColorOverride* entry,
                                        const config::Config& config) {
    if (entry != nullptr && entry->stat) {
        return color::parse_color(*entry->stat);
    }
    return color::parse_color(config.display.colors.stat);
}

// For the statistics with colours of their own: the override only counts when
// it names a colour.
std::optional<color::Color> override_status_color(const config::StatColorOverride* entry) {
    // Returns nothing when no `stat` override is set, so the caller's value_or supplies the status
    // colour.
    if (entry != nullptr && entry->stat) {
        return color::parse_color(*entry->stat);
    }
    return std::nullopt;
}

// Above 90 is red, 70 to 90 inclusive is yellow, and below 70 is green. For example, 90.0 gives
// yellow, 90.5 gives red and 69.9 gives green.
color::Color disk_color(double percentage) {
    if (percentage > 90.0) {
        return k_bright_red;
    }
    if (percentage >= 70.0) {
        return k_bright_yellow;
    }
    return k_bright_green;
}

std::string mirror_health_part(const std::string& text, const config::StatColorOverride* entry) {
    // Splits at the first blank and colours only the first word. "OK" is green and any other word
    // is red. Text without a blank is coloured whole.
    const std::size_t blank = text.find(' ');
    const std::string word = text.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : text.substr(blank);
    const color::Color status = word == "OK" ? color::Color{k_bright_green} : color::Color{k_bright_red};
    return color::fg(word, override_status_color(entry).value_or(status)) + rest;
}

std::string value_part(StatKind kind, const config::Config& config, const pacman::Stats& stats) {
    const auto* entry = find_override(kind, config);
    // Mirror health and disk get status colours; every other kind uses value_color and shows "-"
    // when absent.
    if (kind == StatKind::MirrorHealth) {
        return mirror_health_part(pacman::mirror_health_text(stats.mirror_url, stats.mirror_sync_age_hours),
                                  entry);
    }
    if (kind == StatKind::Disk) {
        // Missing byte counts draw an uncoloured "-", which matches the "-" that stat_line_width
        // measures for an absent value.
        if (!stats.disk_used_bytes || !stats.disk_total_bytes) {
            return "-";
        }
        const DiskUsage usage = disk_usage(*stats.disk_used_bytes, *stats.disk_total_bytes);
        // Only the percent part is coloured; the sizes stay plain.
        return usage.sizes +
               color::fg(usage.percent, override_status_color(entry).value_or(disk_color(usage.percentage)));
    }
    return color::fg(stat_value_text(kind, stats).value_or("-"), value_color(entry, config));
}

}  // namespace

std::string stat_label(StatKind kind, const config::Config& config) {
    const auto& labels = config.display.labels;
    // A present label wins even when empty; otherwise the built-in label is used.
    if (const auto it = labels.find(std::string(config::stat_key(kind))); it != labels.end()) {
        return it->second;
    }
    return default_label(kind, config);
}

std::optional<std::string> stat_value_text(StatKind kind, const pacman::Stats& stats) {
    // Turns an absent MiB size into an absent value instead of a number.
    const auto size = [](const std::optional<double>& mib) -> std::optional<std::string> {
        if (!mib) {
            return std::nullopt;
        }
        return mib_text(*mib);
    };
    switch (kind) {
        case StatKind::Installed:
            return std::to_string(stats.installed_count);
        case StatKind::Upgradable:
            return std::to_string(stats.upgradable_count);
        case StatKind::LastUpdate:
            if (!stats.last_update_secs) {
                return std::nullopt;
            }
            // A time stamp in the future (clock changes) counts as just now.
            return age_text(static_cast<std::uint64_t>(std::max<std::int64_t>(*stats.last_update_secs, 0)));
        case StatKind::DownloadSize:
            return size(stats.download_size_mib);
        case StatKind::InstalledSize:
            return size(stats.installed_size_mib);
        case StatKind::NetUpgradeSize:
            return size(stats.net_upgrade_size_mib);
        case StatKind::CacheSize:
            return size(stats.cache_size_mib);
        case StatKind::OrphanedPackages:
            if (!stats.orphan_count) {
                return std::nullopt;
            }
            return orphan_text(*stats.orphan_count, stats.orphan_size_mib);
        case StatKind::MirrorUrl:
            return stats.mirror_url;
        case StatKind::MirrorHealth:
            return pacman::mirror_health_text(stats.mirror_url, stats.mirror_sync_age_hours);
        case StatKind::Disk:
            if (!stats.disk_used_bytes || !stats.disk_total_bytes) {
                return std::nullopt;
            }
            {
                const DiskUsage usage = disk_usage(*stats.disk_used_bytes, *stats.disk_total_bytes);
                // sizes already ends with a blank, giving "20.00 GiB / 100.00 GiB (20%)".
                return usage.sizes + usage.percent;
            }
    }
    return std::nullopt;
}

std::size_t label_width(const std::vector<config::StatEntry>& entries, const config::Config& config) {
    // With alignment off, the width is 0 and aligned_label pads nothing.
    if (!config.display.glyph.align) {
        return 0;
    }
    std::size_t width = 0;
    for (const auto& entry : entries) {
        if (const auto* statistic = std::get_if<config::Statistic>(&entry)) {
            // Only statistics count, measured in characters so that multibyte labels pad
            // correctly.
            width = std::max(width, util::char_count(stat_label(statistic->kind, config)));
        }
    }
    return width;
}

std::string aligned_label(StatKind kind, std::size_t width, const config::Config& config) {
    std::string label = stat_label(kind, config);
    const std::size_t count = util::char_count(label);
    // For example, width 10 and "Installed" (9 characters) add one blank.
    if (count < width) {
        label.append(width - count, ' ');
    }
    return label;
}

std::string stat_line(StatKind kind, std::size_t width, std::size_t indent, const config::Config& config,
                      const pacman::Stats& stats) {
    // The indent blanks come before any colour codes.
    std::string line(indent, ' ');
    line += color::fg_bold(aligned_label(kind, width, config), label_color(find_override(kind, config), config));
    line += color::fg(config.display.glyph.glyph, color::parse_color(config.display.glyph.color));
    line += value_part(kind, config, stats);
    return line;
}

std::size_t stat_line_width(StatKind kind, std::size_t width, const config::Config& config,
                            const pacman::Stats& stats) {
    // Must match the visible text of stat_line. Colour codes add no characters, and for mirror
    // health and disk, value_part's text has the same characters as stat_value_text.
    return util::char_count(aligned_label(kind, width, config)) + util::char_count(config.display.glyph.glyph) +
           util::char_count(stat_value_text(kind, stats).value_or("-"));
}

}  // namespace dunefold::ui
