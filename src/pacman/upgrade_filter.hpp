#pragma once

#include <string>
#include <string_view>

namespace dunefold::pacman {

/// Whether a finished line of pacman's upgrade output is shown: not when it is
/// empty once control sequences and surrounding whitespace are removed, nor
/// when it repeats what the statistics screen has just shown (the three size
/// lines, "resolving dependencies", "looking for conflicting packages",
/// ":: Starting full system upgrade..."). Matching is case-sensitive.
bool should_show_line(std::string_view line);

/// Whether the partial line pacman has written is the question the upgrade
/// answers from standard input: it ends in "[Y/n] ", or it holds "::" and ends
/// in "]: ".
bool is_question(std::string_view buffer);

/// The text without terminal control sequences: CSI sequences (ESC "[" up to
/// its final byte, which covers colours, cursor movements and "ESC[?25l"),
/// OSC strings up to BEL or ESC "\", and other two-byte ESC sequences. An
/// unfinished sequence at the end is removed.
std::string strip_control_sequences(std::string_view text);

/// The text without leading and trailing Unicode white space.
std::string_view trim_whitespace(std::string_view text);

}  // namespace dunefold::pacman
