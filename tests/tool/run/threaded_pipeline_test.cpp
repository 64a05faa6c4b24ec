// The threaded run against the plug-in's own frame by frame run: the same bytes for every kernel
// variant this processor runs, every thread count and frame sizes that reach every edge (odd widths
// and heights, one column or row, short frames, a clip of one or two frames), and the same problem
// reported after the same whole frames when the input breaks off.
#include "tool/run/threaded_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "filter/kernels.h"
#include "host/stand_in_host.h"
#include "simd/cpu_detect.h"
#include "tool/formats/y4m_stream.h"
#include "tool/run/filter_pipeline.h"
#include "tool/system/byte_streams.h"
#include "tool/system/tool_error.h"

namespace {

struct RunResult {
  std::string output;
  int64_t frames = -1;
  int64_t changed = -1;
  std::string problem;
};

// A 4:2:0 stream: luma noise around mid-grey with dots that flip every frame, random chroma.
std::string clip(int32_t w, int32_t h, int frames, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-12, 12), chroma(16, 240);
  std::string bytes = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F25:1 Ip A1:1 C420jpeg\n";
  const size_t chroma_bytes = 2 * static_cast<size_t>((w + 1) / 2) * static_cast<size_t>((h + 1) / 2);
  for (int f = 0; f < frames; ++f) {
    bytes += "FRAME\n";
    for (int32_t r = 0; r < h; ++r) {
      for (int32_t c = 0; c < w; ++c) {
        const bool up = ((r / 2 + c + f) & 1) != 0;
        bytes += static_cast<char>(120 + (up ? 6 : -6) + noise(random) + (r * 3 + c) % 40);
      }
    }
    for (size_t i = 0; i < chroma_bytes; ++i) bytes += static_cast<char>(chroma(random));
  }
  return bytes;
}

RunResult run(const std::string& input, int threads, int32_t variant) {
  tool::MemoryInput in(input);
  tool::ByteReader reader(in);
  tool::Y4mSource source(reader);
  tool::Y4mSink sink(source.header());
  tool::MemoryOutput out;
  tool::Progress silent(false, stderr);
  const tool::FilterSettings settings{30, 30};
  RunResult result;
  try {
    tool::FilterResult done;
    if (threads == 1) {
      EXPECT_TRUE(request_variant(variant));
      auto filter_host = tool::start_host(host::PluginModule::linked(), source.width(), source.height(), settings);
      done = tool::filter_stream(source, sink, *filter_host, out, silent, tool::UnfilteredFrames::out_of_memory);
      request_variant(VARIANT_AUTOMATIC);
    } else {
      done = tool::filter_stream_threaded(source, sink, tool::ThreadedFilter{threads, variant, settings}, out, silent);
    }
    result.frames = done.frames;
    result.changed = done.pixels_changed;
  } catch (const tool::InputError& error) {
    result.problem = error.what();
  }
  request_variant(VARIANT_AUTOMATIC);
  result.output = out.bytes();
  return result;
}

struct ClipCase {
  const char* name;
  int32_t w, h;
  int frames;
};

const ClipCase CLIP_CASES[] = {
    {"FullFrame", 720, 480, 4}, {"OddSizes", 705, 479, 3}, {"ShortAndNarrow", 17, 3, 5}, {"OnePixel", 1, 1, 3},
    {"OneRow", 720, 1, 3},      {"TwoColumns", 2, 480, 2}, {"SingleFrame", 352, 240, 1}, {"TwoFrames", 33, 31, 2},
};

class ThreadedRun : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ThreadedRun, WritesWhatThePluginWritesFrameByFrame) {
  const ClipCase& c = GetParam();
  const std::string input = clip(c.w, c.h, c.frames, 11u);
  for (int32_t variant : {VARIANT_FPU, VARIANT_3DNOW, VARIANT_SSE}) {
    if (!variant_runs_here(variant)) continue;
    const RunResult plugin = run(input, 1, variant);
    ASSERT_EQ(plugin.problem, "");
    ASSERT_EQ(plugin.frames, c.frames);
    if (c.w > 2 && c.h > 1 && c.frames > 1) {  // a single frame is its own neighbour: nothing replaced
      EXPECT_GT(plugin.changed, 0) << "the clip must have replaced pixels to compare";
    }
    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE(std::string(variant_name(variant)) + ", " + std::to_string(threads) + " threads");
      const RunResult threaded = run(input, threads, variant);
      EXPECT_EQ(threaded.problem, "");
      EXPECT_EQ(threaded.frames, plugin.frames);
      EXPECT_EQ(threaded.changed, plugin.changed);
      ASSERT_EQ(threaded.output.size(), plugin.output.size());
      const size_t first_difference =
          std::mismatch(threaded.output.begin(), threaded.output.end(), plugin.output.begin()).first -
          threaded.output.begin();
      EXPECT_EQ(first_difference, threaded.output.size()) << "the first byte that differs";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, ThreadedRun, ::testing::ValuesIn(CLIP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A stream that breaks off inside frame 4: frames 1 to 3 are filtered (the third as the last of the
// clip) and written whole, then the problem is reported, as the plug-in's run does.
TEST(ThreadedRun, ReportsABrokenStreamAfterTheWholeFramesBeforeIt) {
  const std::string whole = clip(64, 32, 5, 5u);
  const size_t frame = 6 + 64 * 32 * 3 / 2;
  const std::string broken = whole.substr(0, whole.size() - frame - frame / 2);
  const int32_t variant = VARIANT_FPU;
  const RunResult plugin = run(broken, 1, variant);
  const RunResult threaded = run(broken, 4, variant);
  EXPECT_NE(plugin.problem, "");
  EXPECT_EQ(threaded.problem, plugin.problem);
  EXPECT_EQ(threaded.output, plugin.output);
  EXPECT_EQ(threaded.output.size(), whole.find('\n') + 1 + 3 * frame);
}

}  // namespace
