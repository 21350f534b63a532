#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dunefold::pacman {

/// Per-repository progress of one `pacman -Sy` run, all false/0 at its start.
struct SyncProgress {
    bool core_done = false;
    std::uint8_t core_percent = 0;
    bool extra_done = false;
    std::uint8_t extra_percent = 0;
    bool multilib_done = false;
    std::uint8_t multilib_percent = 0;
};

/// Reads one line of pacman's -Sy output into `progress`: "core is up to
/// date" marks core done; "extra ... 42%" sets extra's percentage (done from
/// 100 on). pacman redraws its repository lines in place with cursor
/// movements and line clears and no line end between them, so the line may
/// hold several screen lines: complete control sequences are removed, and a
/// cursor movement to another line or a line clear separates them.
void parse_sync_line(SyncProgress& progress, std::string_view line);

/// "core 40% | extra ✓ | multilib 0%": "✓" for a done repository, else its
/// percentage.
std::string format_sync_progress(const SyncProgress& progress);

}  // namespace dunefold::pacman
