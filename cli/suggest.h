// A word the user mistyped (a command, an option) and the one meant: the
// nearest of the words the program knows by edit distance, when it is near
// enough to be a slip of the keys and no other is as near.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarvel::cli {

// Letters inserted, deleted, replaced or two neighbours swapped (each one
// step; ASCII case is not told apart).
size_t editDistance(std::string_view a, std::string_view b);

// The one of `known` nearest to `typed`, or "" when none is near enough
// (a quarter of the word's length, rounded, and at least one step for a word
// of two or more letters) or two are equally near.
std::string nearestWord(std::string_view typed, const std::vector<std::string>& known);

}  // namespace quarvel::cli
