/*
 * Parses the checker's own arguments into file-level state that the accessors then read. Options
 * it recognises are consumed, while the rest are moved down in argv in their original order. A
 * variant choice is not stored here but written into GoogleTest's filter flag, so InitGoogleTest
 * must have run first. The seed is settled only once all arguments have been parsed, so
 * checker_seed and seed_note return 0 before that.
 */
#include "tests/kernels/checker_options.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace checker {

namespace {

uint64_t seed = 0;
// Kept apart from the value because 0 is a valid seed to ask for.
bool seed_given = false;
bool bench = false;

uint64_t drawn_seed() {
  std::random_device device;
  const uint64_t clock = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  // Small enough to type back in.
  return ((static_cast<uint64_t>(device()) << 32 ^ device() ^ clock * 0x9e3779b97f4a7c15ull) >> 24) % 1000000000ull;
}

bool parse_seed(const char* text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // Rejects text without digits as well as trailing characters, so "12x" fails.
  if (end == text || *end != '\0') {
    std::fprintf(stderr, "--seed takes a whole number, not \"%s\"\n", text);
    return false;
  }
  seed = value;
  seed_given = true;
  return true;
}

bool select_variant(const char* name) {
  if (std::strcmp(name, "fpu") != 0 && std::strcmp(name, "sse") != 0 && std::strcmp(name, "3dnow") != 0) {
    std::fprintf(stderr, "--variant takes fpu, sse or 3dnow, not \"%s\"\n", name);
    return false;
  }
  // Every test of the checker is instantiated under its variant's name; patterns of a --gtest_filter
  // given as well select among that variant's tests.
  const std::string filter = GTEST_FLAG_GET(filter);
  const size_t negative = filter.find('-');
  const std::string positive = filter.substr(0, negative);
  std::string narrowed;
  size_t start = 0;
  do {
    const size_t end = positive.find(':', start);
    const std::string pattern = positive.substr(start, end == std::string::npos ? std::string::npos : end - start);
    narrowed += (narrowed.empty() ? "" : ":") + std::string(name) + "/" + (pattern.empty() ? "*" : pattern);
    start = end == std::string::npos ? std::string::npos : end + 1;
  } while (start != std::string::npos);
  GTEST_FLAG_SET(filter, narrowed + (negative == std::string::npos ? "" : filter.substr(negative)));
  return true;
}

}  // namespace

uint64_t checker_seed() { return seed; }

bool bench_requested() { return bench; }

std::string seed_note() { return "seed " + std::to_string(seed); }

bool take_checker_options(int* argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const char* arg = argv[i];
    bool ok = true;
    if (std::strcmp(arg, "--seed") == 0 || std::strcmp(arg, "--variant") == 0) {
      if (i + 1 >= *argc) {
        std::fprintf(stderr, "%s needs a value\n", arg);
        return false;
      }
      // The third character tells "--seed" from "--variant"; ++i consumes the value so that it is
      // not kept for GoogleTest.
      ok = arg[2] == 's' ? parse_seed(argv[++i]) : select_variant(argv[++i]);
    } else if (std::strncmp(arg, "--seed=", 7) == 0) {
      ok = parse_seed(arg + 7);
    } else if (std::strcmp(arg, "--bench") == 0) {
      bench = true;
    } else if (std::strncmp(arg, "--variant=", 10) == 0) {
      ok = select_variant(arg + 10);
    } else {
      argv[kept++] = argv[i];
    }
    if (!ok) return false;
  }
  // kept is at most the old *argc, whose slot already holds argv's terminating null.
  argv[kept] = nullptr;
  *argc = kept;
  if (!seed_given) seed = drawn_seed();
  return true;
}

}  // namespace checker
