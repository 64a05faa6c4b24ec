// How a cleaned candidate is written back into a pixel's luma.
#pragma once

#include <cstdint>

// Truncated toward zero through a 64-bit integer, low 16 bits kept: a value beyond the 16-bit range
// wraps around rather than saturating. Candidates are finite and far inside the 64-bit range.
inline int16_t candidate_to_luma(float candidate) {
  const int64_t whole = static_cast<int64_t>(candidate);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(whole)));
}
