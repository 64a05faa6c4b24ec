// The words a mistyped one was most likely meant to be, for messages such as "unknown option
// --max-changes (did you mean --max-change?)".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tool {

// The edit distance between a and b: the fewest insertions, deletions, substitutions and swaps of two
// neighbouring characters that turn one into the other (a swap counting once, as a typist makes it),
// letters compared without regard to case.
size_t edit_distance(std::string_view a, std::string_view b);

// The candidates typed was most likely meant to be, in their given order; empty when none is near
// enough. Leading dashes take no part (-quiet stands for --quiet). Near are, first, the candidates at
// the least edit distance from typed, where that is at most 0 for a candidate of up to 3 characters,
// 1 up to 6 and 2 beyond (among short words every one is an edit or two from the next); failing
// those, the candidates that typed, of 3 characters or more, begins.
std::vector<std::string_view> nearest_words(std::string_view typed, const std::vector<std::string_view>& candidates);

}  // namespace tool
