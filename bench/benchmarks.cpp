#include "bench/benchmarks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bench/kernel_steps.h"
#include "bench/synthetic_clip.h"
#include "bench/tool_run.h"
#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "filter/work_buffers.h"
#include "plugin/plugin.h"
#include "simd/cpu_detect.h"
#include "tool/engine/tool_engine.h"
#include "tool/system/tool_error.h"

namespace bench {
namespace {

// A column of the frame with dots, edges and flat stretches in it.
constexpr int32_t KERNEL_COLUMN = 200;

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

// Under the variant's entry of kernel_table, with the lines as column_filter leaves them before
// the operation's first call. suppress_detail rewrites its line in place, so from the second call
// on it sees a band with its dots already zeroed: much less work for the scalar kernel, whose
// branches then all predict well (the SSE kernel does the same work whatever the data). The
// kernel_chain case gives the calls of a whole frame on fresh data.
void kernel_case(benchmark::State& state, Operation op, int32_t variant) {
  need_work_buffers();
  const column_engine engine = kernel_table_engine(variant);
  prepare_lines_for(op, engine, KERNEL_COLUMN);
  const column_step& step = first_call_of(op);
  for (auto _ : state) {
    run_column_step(engine, step);
    benchmark::ClobberMemory();
  }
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

void tool_case(benchmark::State& state, int32_t variant, const std::string& clip_path) {
  request_variant(variant);
  int64_t frames = 0;
  double share = 0;
  for (auto _ : state) {
    const ToolRun run = run_tool(clip_path, Plugin::real);
    frames += run.frames;
    share += run.func_proc_seconds / run.seconds;
  }
  request_variant(VARIANT_AUTOMATIC);
  need_work_buffers();
  const double runs = static_cast<double>(state.iterations());
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames) / runs);
  state.counters["filter_share"] = benchmark::Counter(share / runs);
  state.SetItemsProcessed(frames);
}

}  // namespace

void register_benchmarks(const std::vector<int32_t>& variants, const std::string& clip_path, int32_t repetitions) {
  // The best of a few repetitions: on a shared machine other work only ever adds time.
  const auto best_of = [repetitions](benchmark::internal::Benchmark* b, double min_seconds) {
    b->Repetitions(repetitions)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true)
        ->MinTime(min_seconds);
  };
  for (int32_t v : variants) {
    const std::string name = variant_name(v);
    for (Operation op : OPERATIONS) {
      best_of(benchmark::RegisterBenchmark(("kernel/" + std::string(operation_name(op)) + "/" + name).c_str(),
                                           kernel_case, op, v),
              0.1);
    }
  }
  for (int32_t v : variants) {
    best_of(benchmark::RegisterBenchmark(("kernel_chain/" + std::string(variant_name(v))).c_str(), kernel_chain_case, v)
                ->Unit(benchmark::kMillisecond),
            0.2);
    best_of(
        benchmark::RegisterBenchmark(("column_filter/" + std::string(variant_name(v))).c_str(), column_filter_case, v)
            ->Unit(benchmark::kMillisecond),
        0.2);
    if (v == VARIANT_SSE) {
      best_of(benchmark::RegisterBenchmark("column_filter_planes_plugin_copy_back/sse", plugin_copy_back_planes_case)
                  ->Unit(benchmark::kMillisecond),
              0.2);
    }
    best_of(benchmark::RegisterBenchmark(("column_filter_planes/" + std::string(variant_name(v))).c_str(),
                                         tool_planes_case, v)
                ->Unit(benchmark::kMillisecond),
            0.2);
    if (v == VARIANT_SSE && engine_runs_here()) {
      best_of(benchmark::RegisterBenchmark("kernel_chain/avx2", engine_chain_case)->Unit(benchmark::kMillisecond), 0.2);
      best_of(benchmark::RegisterBenchmark("column_filter_planes/avx2", column_filter_planes_engine_case)
                  ->Unit(benchmark::kMillisecond),
              0.2);
    }
  }
  for (int32_t v : variants) {
    best_of(benchmark::RegisterBenchmark(("func_proc/" + std::string(variant_name(v))).c_str(), func_proc_case, v)
                ->Unit(benchmark::kMillisecond),
            0.2);
  }
  for (int32_t v : variants) {
    best_of(benchmark::RegisterBenchmark(("tool/" + std::string(variant_name(v))).c_str(), tool_case, v, clip_path)
                ->Unit(benchmark::kMillisecond),
            0.5);
  }
}

}  // namespace bench
