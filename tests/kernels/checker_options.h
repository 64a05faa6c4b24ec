// The kernel checker's command line: --seed N (or --seed=N) fixes the seed of every random input,
// --variant NAME (fpu, sse or 3dnow) runs one variant's checks, --bench times the entries instead of
// checking them (tests/kernels/kernel_bench.h); everything else goes to GoogleTest.
#pragma once

#include <cstdint>
#include <string>

namespace checker {

// The seed of this run; without --seed one drawn from the clock and the system's random source.
uint64_t checker_seed();

// Whether --bench was given.
bool bench_requested();

// "seed N" for failure messages.
std::string seed_note();

// Takes the checker's own options out of argv. Returns false, with a message on stderr, for an
// option it cannot use.
bool take_checker_options(int* argc, char** argv);

}  // namespace checker
