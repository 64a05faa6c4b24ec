// The Google Benchmark cases: each kernel operation, the kernel calls of a 720x480 frame alone,
// column_filter on a 720x480 frame, a whole
// func_proc call, and the tool's run over a clip file, each under every variant given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Names: "kernel/OPERATION/VARIANT", "kernel_chain/VARIANT" (the eight calls of every column of a
// frame alone), "column_filter/VARIANT", "column_filter_planes/VARIANT" (the same frame as 16-bit luma
// planes), "func_proc/VARIANT", "tool/VARIANT"; where the tool's AVX2 engine runs, "kernel_chain/avx2"
// and "column_filter_planes/avx2", the SSE variant's frame with the engine cleaning the blocks.
// The tool case reports the counters "frames" (per run) and "filter_share" (func_proc's share of
// the run's wall time). Each case runs `repetitions` times and reports only the aggregates, among
// them "min", the best repetition.
void register_benchmarks(const std::vector<int32_t>& variants, const std::string& clip_path, int32_t repetitions);

}  // namespace bench
