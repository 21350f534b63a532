#include "config/stat_entry.hpp"

namespace dunefold::config {

// Placeholders until stat entries land.
std::string_view stat_key(StatKind) { return {}; }
std::optional<StatKind> stat_kind_from_key(std::string_view) { return std::nullopt; }
util::Result<StatEntry> parse_stat_entry(std::string_view) { return util::failure("not implemented"); }
std::vector<StatEntry> parse_stat_entries(const std::vector<std::string>&) { return {}; }
bool has_statistic(const std::vector<StatEntry>&, StatKind) { return false; }

}  // namespace dunefold::config
