// veltrane_frame_cost VARIANT [FRAMES]: runs column_filter on the synthetic 720x480 frame, with its
// neighbours, FRAMES times (default 1) under one kernel variant ("fpu", "sse" or "3dnow") and prints
// the best time of one frame in milliseconds.
//
// A plain program rather than a Google Benchmark, so that it also builds for i686 (the x87 kernels
// as they really run) and so that callgrind can count exactly one frame:
//   valgrind --tool=callgrind '--toggle-collect=column_filter(*' veltrane_frame_cost sse

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/synthetic_clip.h"
#include "filter/column_filter.h"
#include "filter/work_buffers.h"
#include "simd/cpu_detect.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: veltrane_frame_cost fpu|sse|3dnow [FRAMES]\n");
    return 2;
  }
  const int32_t variant = variant_from_name(argv[1]);
  const long frames = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 1;
  if (variant < 0 || frames < 1) {
    std::fprintf(stderr, "veltrane_frame_cost: bad variant or frame count\n");
    return 2;
  }
  if (!variant_runs_here(variant)) {
    std::fprintf(stderr, "veltrane_frame_cost: the %s kernels do not run here\n", argv[1]);
    return 77;
  }
  if (!work_buffers_allocate()) return 3;

  const std::vector<PIXEL_YC> prev = bench::clip_frame_yc(0);
  std::vector<PIXEL_YC> edit = bench::clip_frame_yc(1);
  const std::vector<PIXEL_YC> next = bench::clip_frame_yc(2);
  std::vector<PIXEL_YC> temp(edit.size());
  FILTER_PROC_INFO info{};
  info.ycp_edit = edit.data();
  info.ycp_temp = temp.data();
  info.w = bench::CLIP_W;
  info.h = bench::CLIP_H;
  info.max_w = bench::CLIP_W;
  info.max_h = bench::CLIP_H;

  double best_ms = 1e300;
  for (long i = 0; i < frames; ++i) {
    const auto start = std::chrono::steady_clock::now();
    column_filter(variant, &info, prev.data(), next.data(), 50, 50);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best_ms = std::min(best_ms, took.count());
  }
  std::printf("%s %.4f\n", variant_name(variant), best_ms);
  work_buffers_release();
  return 0;
}
