#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace dunefold::test {

/// Expected screens live in tests/ui/golden with every ESC written as the two
/// characters "\e" and every backslash doubled, so they stay readable in an editor.
std::filesystem::path golden_path(std::string_view name);

/// The bytes a golden file stands for ("\e" turned into ESC, "\\" into one backslash).
std::string decode_golden(std::string_view text);

/// The readable form of screen bytes (ESC turned into "\e", a backslash doubled).
std::string encode_golden(std::string_view bytes);

/// Compares `actual` with the golden file `name`. With DUNEFOLD_UPDATE_GOLDEN=1
/// in the environment the file is rewritten instead (review the diff!).
void expect_golden(std::string_view name, const std::string& actual);

}  // namespace dunefold::test
