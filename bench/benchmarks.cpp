// veltrane_bench: the frame-level Google Benchmark cases, run and reported by Google Benchmark itself
// (its own options: bench/run-bench.sh asks for repetitions in random interleaving, their medians
// and the JSON report). The kernels alone are timed by the kernel checker (--bench), the tool end to
// end by bench/run-bench.sh.
//
// Cases, on the synthetic 720x480 frame 1 and its two neighbours, thresholds 50/50, under every
// kernel variant this processor runs: "column_filter/VARIANT" (the plug-in's filter on the editor's
// images), "kernel_chain/VARIANT" (the frame's 5744 kernel calls and nothing else),
// "column_filter_planes/VARIANT" (the frame as 16-bit luma planes through the tool's column engine,
// as the threaded run filters it), "column_filter_planes_plugin_copy_back/sse" (the same with the
// plug-in's suppression, whose copy-back bypasses the caches), "func_proc/VARIANT" (a whole call
// through a minimal host); where the AVX2 cleaner runs, "kernel_chain/avx2" and
// "column_filter_planes/avx2".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bench/synthetic_clip.h"
#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "plugin/plugin.h"
#include "simd/cpu_detect.h"
#include "tool/engine/tool_engine.h"
#include "tool/system/heap_tuning.h"

namespace bench {
namespace {

// The three frames around frame 1 of the clip.
struct FrameTrio {
  std::vector<PIXEL_YC> prev = clip_frame_yc(0);
  std::vector<PIXEL_YC> edit = clip_frame_yc(1);
  std::vector<PIXEL_YC> next = clip_frame_yc(2);
  std::vector<PIXEL_YC> temp = std::vector<PIXEL_YC>(edit.size());
};

const FrameTrio& frames() {
  static const FrameTrio trio;
  return trio;
}

// The work buffers stay allocated for the whole run, as between func_init and func_exit.
void need_work_buffers() {
  if (line0 == nullptr && !work_buffers_allocate()) std::abort();
}

// The eight kernel calls of every column of the frame and nothing else of column_filter: each
// column's samples come into line1 by one contiguous copy from a table of the frame's columns.
void kernel_chain_case(benchmark::State& state, int32_t variant) {
  need_work_buffers();
  const column_engine engine = kernel_table_engine(variant);
  static const std::vector<float> columns = [] {
    const std::vector<PIXEL_YC>& edit = frames().edit;
    std::vector<float> table(static_cast<size_t>(CLIP_W) * COLUMN_LEN);
    for (int32_t c = 0; c < CLIP_W; ++c) {
      for (uint32_t r = 0; r < COLUMN_LEN; ++r) table[c * COLUMN_LEN + r] = static_cast<float>(edit[r * CLIP_W + c].y);
    }
    return table;
  }();
  for (auto _ : state) {
    for (int32_t c = 1; c < CLIP_W - 1; ++c) {
      std::memcpy(line1, &columns[static_cast<size_t>(c) * COLUMN_LEN], COLUMN_LEN * sizeof(float));
      clean_column(engine);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void column_filter_case(benchmark::State& state, int32_t variant) {
  need_work_buffers();
  FrameTrio trio = frames();
  FILTER_PROC_INFO info{};
  info.ycp_edit = trio.edit.data();
  info.ycp_temp = trio.temp.data();
  info.w = info.max_w = CLIP_W;
  info.h = info.max_h = CLIP_H;
  for (auto _ : state) {
    column_filter(variant, &info, trio.prev.data(), trio.next.data(), 50, 50);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// The same frame as 16-bit luma planes, as the tool's threaded run filters it, through the engine.
void column_filter_planes_case(benchmark::State& state, const column_engine& engine) {
  need_work_buffers();
  const auto context = std::make_unique<column_context>();
  const auto luma = [](const std::vector<PIXEL_YC>& image) {
    std::vector<int16_t> plane(image.size());
    for (size_t i = 0; i < image.size(); ++i) plane[i] = image[i].y;
    return plane;
  };
  const std::vector<int16_t> prev = luma(frames().prev), current = luma(frames().edit), next = luma(frames().next);
  std::vector<int16_t> out(current.size());
  const luma_planes planes{current.data(), prev.data(), next.data(), out.data(), CLIP_W, CLIP_W, CLIP_H};
  for (auto _ : state) {
    column_filter_planes(engine, *context, planes, 50, 50, 0, CLIP_W);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// The tool's engine of the variant, as the threaded run has it: under SSE the suppression's
// ordinary-store copy-back.
void tool_planes_case(benchmark::State& state, int32_t variant) {
  column_filter_planes_case(state, tool::fill_column_engine(variant, false));
}

// The planes' frame with the plug-in's kernels, whose SSE suppression writes back with stores that
// bypass the caches: to set beside column_filter_planes/sse.
void plugin_copy_back_planes_case(benchmark::State& state) {
  column_filter_planes_case(state, kernel_table_engine(VARIANT_SSE));
}

// Whether the tool's AVX2 cleaner runs here, in this build, on this processor and system.
bool engine_runs_here() { return tool::avx2_refusal() == nullptr; }

// The planes' frame with the AVX2 cleaner, as the tool's threaded run has it where it runs: to set
// beside column_filter_planes/sse.
void column_filter_planes_engine_case(benchmark::State& state) {
  column_filter_planes_case(state, tool::fill_column_engine(VARIANT_SSE, true));
}

// The engine's cleaning of every block of the frame and nothing else of the filter: each block's
// samples come in by one contiguous copy from a table of the frame's blocks, as kernel_chain copies
// each column into line1.
void engine_chain_case(benchmark::State& state) {
  need_work_buffers();
  constexpr int32_t FILTERED = CLIP_W - 2;
  constexpr int32_t BLOCKS = (FILTERED + COLUMN_BLOCK - 1) / COLUMN_BLOCK;
  static const std::vector<float> table = [] {
    const std::vector<PIXEL_YC>& edit = frames().edit;
    std::vector<float> t(static_cast<size_t>(BLOCKS) * COLUMN_LEN * COLUMN_BLOCK, 0.0f);
    for (int32_t c = 1; c <= FILTERED; ++c) {
      const int32_t b = (c - 1) / COLUMN_BLOCK, j = (c - 1) % COLUMN_BLOCK;
      for (uint32_t r = 0; r < COLUMN_LEN; ++r) {
        t[(static_cast<size_t>(b) * COLUMN_LEN + r) * COLUMN_BLOCK + j] = static_cast<float>(edit[r * CLIP_W + c].y);
      }
    }
    return t;
  }();
  alignas(32) static float block[COLUMN_LEN][COLUMN_BLOCK];
  const column_engine engine = tool::fill_column_engine(VARIANT_SSE, true);
  const auto context = std::make_unique<column_context>();
  for (auto _ : state) {
    for (int32_t b = 0; b < BLOCKS; ++b) {
      std::memcpy(block, &table[static_cast<size_t>(b) * COLUMN_LEN * COLUMN_BLOCK], sizeof block);
      const int32_t count = FILTERED - b * COLUMN_BLOCK < COLUMN_BLOCK ? FILTERED - b * COLUMN_BLOCK : COLUMN_BLOCK;
      engine.clean_block(engine, block, COLUMN_LEN, count, context->cleaner_work);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// A host reduced to what func_proc asks of it: the three frames of the cache, and the current frame
// again as ycp_edit before every call.
struct MinimalHost {
  FrameTrio trio = frames();
  std::vector<PIXEL_YC> current = trio.edit;
  int32_t track[2] = {50, 50};
  EXFUNC exfunc{};
  FILTER filter{};
  FILTER_PROC_INFO info{};

  MinimalHost() {
    exfunc.set_ycp_filtering_cache_size = [](FILTER*, int32_t, int32_t, int32_t, int32_t) -> int32_t { return 1; };
    exfunc.get_ycp_filtering_cache = [](FILTER*, void* editp, int32_t n) -> PIXEL_YC* {
      auto* self = static_cast<MinimalHost*>(editp);
      return n == 0 ? self->trio.prev.data() : n == 1 ? self->trio.edit.data() : self->trio.next.data();
    };
    filter.track = track;
    filter.exfunc = &exfunc;
    info.editp = this;
    info.ycp_edit = current.data();
    info.ycp_temp = trio.temp.data();
    info.w = info.max_w = CLIP_W;
    info.h = info.max_h = CLIP_H;
    info.frame = 1;
    info.frame_n = 3;
  }
};

void func_proc_case(benchmark::State& state, int32_t variant) {
  auto host = std::make_unique<MinimalHost>();
  request_variant(variant);
  if (func_init(&host->filter) != 1 || cpu_variant != variant) {
    state.SkipWithError("func_init did not select the variant");
    request_variant(VARIANT_AUTOMATIC);
    return;
  }
  for (auto _ : state) {
    func_proc(&host->filter, &host->info);
    // func_proc exchanged the two images; ycp_temp now holds the unchanged input again.
    std::swap(host->info.ycp_edit, host->info.ycp_temp);
    benchmark::ClobberMemory();
  }
  func_exit(&host->filter);
  request_variant(VARIANT_AUTOMATIC);
  need_work_buffers();  // func_exit released the buffers the other cases share
  state.SetItemsProcessed(state.iterations());
}

void register_benchmarks() {
  std::vector<int32_t> variants;
  for (int32_t v : {VARIANT_FPU, VARIANT_3DNOW, VARIANT_SSE}) {
    if (variant_runs_here(v)) variants.push_back(v);
  }
  const auto add = [](const std::string& name, auto&&... args) {
    benchmark::RegisterBenchmark(name.c_str(), args...)->Unit(benchmark::kMillisecond);
  };
  for (int32_t v : variants) {
    const std::string name = variant_name(v);
    add("kernel_chain/" + name, kernel_chain_case, v);
    add("column_filter/" + name, column_filter_case, v);
    add("column_filter_planes/" + name, tool_planes_case, v);
    add("func_proc/" + name, func_proc_case, v);
  }
  if (variant_runs_here(VARIANT_SSE)) add("column_filter_planes_plugin_copy_back/sse", plugin_copy_back_planes_case);
  if (variant_runs_here(VARIANT_SSE) && engine_runs_here()) {
    add("kernel_chain/avx2", engine_chain_case);
    add("column_filter_planes/avx2", column_filter_planes_engine_case);
  }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  // Every case runs with the heap settings of the veltrane tool, the process that hosts the plug-in
  // here.
  tool::keep_frame_buffers_in_heap();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  bench::register_benchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
