// veltrane_synthetic_clip PATH FRAMES: writes the first FRAMES frames of the synthetic clip
// (bench/synthetic_clip.h) as a YUV4MPEG2 file, for the end-to-end runs of bench/run-bench.sh.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "bench/synthetic_clip.h"

int main(int argc, char** argv) {
  const long frames = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
  if (frames < 1 || frames > 1000000) {
    std::fprintf(stderr, "usage: veltrane_synthetic_clip PATH FRAMES\n");
    return 2;
  }
  try {
    bench::ensure_clip_file(argv[1], static_cast<int32_t>(frames));
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "veltrane_synthetic_clip: %s\n", error.what());
    return 1;
  }
  return 0;
}
