#pragma once

#include <string_view>

namespace dunefold::util {

/// Writes all of `data` to the descriptor, retrying short and interrupted
/// writes. Returns false when a write fails; what was written stays written.
bool write_all(int fd, std::string_view data);

}  // namespace dunefold::util
