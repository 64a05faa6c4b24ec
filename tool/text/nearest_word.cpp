/*
 * Suggests words in two passes: first by edit distance, keeping the candidates tied for the least,
 * then, if that found none, by prefix. Both passes compare without leading dashes and without
 * regard to ASCII case, but return the candidates as they were given. The views returned point
 * into the caller's text, which must outlive them.
 */
#include "tool/text/nearest_word.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace tool {
namespace {

char lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

std::string_view without_dashes(std::string_view word) {
  const size_t start = word.find_first_not_of('-');
  return start == std::string_view::npos ? std::string_view() : word.substr(start);
}

// Longer words take more slips before they stop being recognisable.
size_t allowed_edits(std::string_view candidate) {
  if (candidate.size() <= 3) return 0;
  return candidate.size() <= 6 ? 1 : 2;
}

bool begins(std::string_view word, std::string_view prefix) {
  if (prefix.size() > word.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (lower(word[i]) != lower(prefix[i])) return false;
  }
  return true;
}

}  // namespace

size_t edit_distance(std::string_view a, std::string_view b) {
  // Three rows of the distance table: the swap of two neighbours looks two rows back.
  std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  // Row 0: making the first j characters of b from nothing takes j insertions.
  std::iota(previous.begin(), previous.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t substitution = previous[j - 1] + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
      // A swap continues from two rows up and two columns left: "ab" to "ba" costs before[0] + 1 =
      // 1, where two substitutions would cost 2.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1])) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    // Rotates the rows without copying; current is left with the oldest one, which the next pass
    // overwrites. The finished row is thus in previous, also when a is empty.
    before.swap(previous);
    previous.swap(current);
  }
  return previous[b.size()];
}

std::vector<std::string_view> nearest_words(std::string_view typed, const std::vector<std::string_view>& candidates) {
  const std::string_view word = without_dashes(typed);
  std::vector<std::string_view> nearest;
  if (word.empty()) return nearest;
  size_t least = SIZE_MAX;
  for (std::string_view candidate : candidates) {
    const std::string_view name = without_dashes(candidate);
    const size_t distance = edit_distance(word, name);
    // The limit goes by the candidate's length, not the typed word's. A candidate beyond its own
    // limit leaves least alone, so it cannot shut out a later one.
    if (distance > allowed_edits(name) || distance > least) continue;
    if (distance < least) nearest.clear();
    least = distance;
    nearest.push_back(candidate);
  }
  // Catches shortened words: "max" is 7 edits from "max-change", far over its limit of 2, but
  // begins it.
  if (!nearest.empty() || word.size() < 3) return nearest;
  for (std::string_view candidate : candidates) {
    if (begins(without_dashes(candidate), word)) nearest.push_back(candidate);
  }
  return nearest;
}

}  // namespace tool
