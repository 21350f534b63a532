#pragma once

#include "config/config.hpp"
#include "config/stat_entry.hpp"
#include "pacman/stats.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

/// One statistic as a line of the information column: label, glyph, value.
namespace dunefold::ui {

/// The label of a statistic: its `display.labels` entry exactly as written
/// (even when empty), otherwise the built-in label ("Disk (" + disk path + ")"
/// for the disk).
std::string stat_label(config::StatKind kind, const config::Config& config);

/// The value text of a statistic; absent when the statistic has no value.
std::optional<std::string> stat_value_text(config::StatKind kind, const pacman::Stats& stats);

/// The width every label is padded to: 0 unless `display.glyph.align`, else the
/// longest label among the statistics of the list.
std::size_t label_width(const std::vector<config::StatEntry>& entries, const config::Config& config);

/// The label padded with blanks to `width` characters (longer labels unchanged).
std::string aligned_label(config::StatKind kind, std::size_t width, const config::Config& config);

/// The finished, coloured line, preceded by `indent` blanks.
std::string stat_line(config::StatKind kind, std::size_t width, std::size_t indent,
                      const config::Config& config, const pacman::Stats& stats);

/// Characters of the uncoloured line without indent; "-" stands for an absent value.
std::size_t stat_line_width(config::StatKind kind, std::size_t width, const config::Config& config,
                            const pacman::Stats& stats);

}  // namespace dunefold::ui
