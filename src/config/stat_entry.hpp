#pragma once

#include "util/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dunefold::config {

/// The eleven statistics, in this order, each named after its stat key.
enum class StatKind {
    Installed,         // "installed"
    Upgradable,        // "upgradable"
    LastUpdate,        // "last_update"
    DownloadSize,      // "download_size"
    InstalledSize,     // "installed_size"
    NetUpgradeSize,    // "net_upgrade_size"
    OrphanedPackages,  // "orphaned_packages"
    CacheSize,         // "cache_size"
    MirrorUrl,         // "mirror_url"
    MirrorHealth,      // "mirror_health"
    Disk,              // "disk"
};

inline constexpr std::size_t k_stat_kind_count = 11;

/// The stat key of a statistic ("installed", ...).
std::string_view stat_key(StatKind kind);
/// The statistic named by an exact stat key.
std::optional<StatKind> stat_kind_from_key(std::string_view key);

enum class PaletteRowKind { Normal, Dark, Light };

struct Statistic {
    StatKind kind;
    friend bool operator==(const Statistic&, const Statistic&) = default;
};
struct NamedTitle {
    std::string name;
    friend bool operator==(const NamedTitle&, const NamedTitle&) = default;
};
struct LegacyTitle {
    friend bool operator==(const LegacyTitle&, const LegacyTitle&) = default;
};
struct PaletteRow {
    PaletteRowKind kind;
    friend bool operator==(const PaletteRow&, const PaletteRow&) = default;
};
struct BlankLine {
    friend bool operator==(const BlankLine&, const BlankLine&) = default;
};

using StatEntry = std::variant<Statistic, NamedTitle, LegacyTitle, PaletteRow, BlankLine>;

/// Interprets one text of the stats list, or says why it is refused.
util::Result<StatEntry> parse_stat_entry(std::string_view text);

/// Interprets the whole list in order; refused texts are written to the
/// warning log and left out.
std::vector<StatEntry> parse_stat_entries(const std::vector<std::string>& texts);

/// Whether the list holds a `Statistic` of that kind.
bool has_statistic(const std::vector<StatEntry>& entries, StatKind kind);

}  // namespace dunefold::config
