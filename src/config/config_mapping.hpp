#pragma once

#include "config/config.hpp"
#include "util/result.hpp"

#include <string_view>

namespace dunefold::config {

/// Maps a TOML document onto `Config`: undeclared keys ignored, all or nothing.
util::Result<Config> parse_config(std::string_view toml_text);

}  // namespace dunefold::config
