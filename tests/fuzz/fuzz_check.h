// Expectations inside a fuzz target. A broken one is a finding like a crash: the program ends at once,
// so that libFuzzer keeps the input and the replay test of the committed inputs fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline void check(bool holds, const std::string& what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

}  // namespace fuzz
