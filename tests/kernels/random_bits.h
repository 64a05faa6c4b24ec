// Pseudo-random values made from integer bits alone, so that one seed gives the same floats in every
// build, whatever unit the build computes with.
#pragma once

#include <cstdint>
#include <cstring>

namespace checker {

class RandomBits {
 public:
  explicit RandomBits(uint64_t seed) : state_(seed) {}

  // splitmix64.
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }
  bool coin() { return (next() & 1) != 0; }

  // A float of the given sign, binade and random significand: (1 + f) * 2^exponent.
  float in_binade(bool negative, int exponent) {
    const uint32_t bits = (negative ? 0x80000000u : 0u) | static_cast<uint32_t>(127 + exponent) << 23 |
                          static_cast<uint32_t>(next() & 0x007fffffu);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

 private:
  uint64_t state_;
};

// One seed per case from the checker's seed and the case's coordinates, so that a case draws the
// same inputs whether it runs alone or among all the others.
inline uint64_t case_seed(uint64_t seed, uint64_t a, uint64_t b = 0, uint64_t c = 0) {
  RandomBits mix(seed ^ (a * 0x100000001b3ull) ^ (b << 20) ^ (c << 40));
  mix.next();
  return mix.next();
}

}  // namespace checker
