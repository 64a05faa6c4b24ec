// The threaded run, the tool's own frame path on planes of luma, against the plug-in's own frame by
// frame run: the same bytes for every kernel variant this processor runs, under SSE with the AVX2
// engine on and off where it runs, from one to fifteen threads, for frame sizes that reach every edge (odd widths and
// heights, one column or row, short frames, a clip of one or two frames, where frames are cut into stripes), for every
// sample format (every depth, chroma layout and range, and raw frames), and the same problem reported after the same
// whole frames when the input breaks off.
#include "tool/run/threaded_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "filter/kernels.h"
#include "host/stand_in_host.h"
#include "simd/cpu_detect.h"
#include "tests/tool/test_streams.h"
#include "tool/engine/engine_choice.h"
#include "tool/formats/raw_io.h"
#include "tool/formats/y4m_format.h"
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

// Thread counts of the threaded run: one worker, a few, and more than the frames of most clips.
constexpr int THREAD_COUNTS[] = {1, 2, 3, 8, 15};
// The plug-in's own run, frame by frame through the stand-in host.
constexpr int PLUGIN = 0;

// YUV4MPEG2, or raw frames of the given size; with still_areas the still-area stage after the filter.
RunResult run(const std::string& input, int threads, int32_t variant, std::optional<tool::RawSize> raw = std::nullopt,
              bool still_areas = false) {
  tool::MemoryInput in(input);
  tool::ByteReader reader(in);
  std::unique_ptr<tool::FrameSource> source;
  std::unique_ptr<tool::FrameSink> sink;
  tool::MemoryOutput out;
  tool::Progress silent(false, stderr);
  const tool::FilterSettings settings{30, 30, still_areas};
  RunResult result;
  try {
    if (raw) {
      source = std::make_unique<tool::RawSource>(reader, *raw);
      sink = std::make_unique<tool::RawSink>(*raw);
    } else {
      auto y4m = std::make_unique<tool::Y4mSource>(reader);
      sink = std::make_unique<tool::Y4mSink>(y4m->header());
      source = std::move(y4m);
    }
    tool::FilterResult done;
    if (threads == PLUGIN) {
      EXPECT_TRUE(request_variant(variant));
      auto filter_host = tool::start_host(host::PluginModule::linked(), source->width(), source->height(), settings);
      done = tool::filter_stream(*source, *sink, *filter_host, out, silent, tool::UnfilteredFrames::out_of_memory,
                                 still_areas);
      request_variant(VARIANT_AUTOMATIC);
    } else {
      done =
          tool::filter_stream_threaded(*source, *sink, tool::ThreadedFilter{threads, variant, settings}, out, silent);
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

// How the threaded run can compute the variant's candidates here: with the kernels themselves, and
// under SSE with the AVX2 engine where it runs.
std::vector<std::string> engines_for(int32_t variant) {
  std::vector<std::string> engines = {"sse"};
  try {
    tool::choose_engine("avx2", variant, true);
    engines.push_back("avx2");
  } catch (const tool::UsageError&) {
  }
  tool::choose_engine("sse", variant, true);
  return engines;
}

// The threaded run at every thread count against the plug-in's run, under every variant here, with
// every engine.
void expect_plugin_output(const std::string& input, int frames, bool replaces,
                          std::optional<tool::RawSize> raw = std::nullopt, bool still_areas = false) {
  for (int32_t variant : {VARIANT_FPU, VARIANT_3DNOW, VARIANT_SSE}) {
    if (!variant_runs_here(variant)) continue;
    const RunResult plugin = run(input, PLUGIN, variant, raw, still_areas);
    ASSERT_EQ(plugin.problem, "");
    ASSERT_EQ(plugin.frames, frames);
    if (replaces) {
      EXPECT_GT(plugin.changed, 0) << "the clip must have replaced pixels to compare";
    }
    for (const std::string& engine : engines_for(variant)) {
      tool::choose_engine(engine, variant, true);
      for (int threads : THREAD_COUNTS) {
        SCOPED_TRACE(std::string(variant_name(variant)) + ", engine " + engine + ", " + std::to_string(threads) +
                     " threads");
        const RunResult threaded = run(input, threads, variant, raw, still_areas);
        EXPECT_EQ(threaded.problem, "");
        EXPECT_EQ(threaded.frames, plugin.frames);
        EXPECT_EQ(threaded.changed, plugin.changed);
        ASSERT_EQ(threaded.output.size(), plugin.output.size());
        const size_t first_difference =
            std::mismatch(threaded.output.begin(), threaded.output.end(), plugin.output.begin()).first -
            threaded.output.begin();
        EXPECT_EQ(first_difference, threaded.output.size()) << "the first byte that differs";
      }
      tool::choose_engine("sse", variant, true);
    }
  }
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
  // A single frame is its own neighbour: nothing replaced.
  expect_plugin_output(clip(c.w, c.h, c.frames, 11u), c.frames, c.w > 2 && c.h > 1 && c.frames > 1);
}

INSTANTIATE_TEST_SUITE_P(Clips, ThreadedRun, ::testing::ValuesIn(CLIP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A still picture with dots that flip each frame, and a part that pans: the still-area stage settles
// the one and leaves the other, against the neighbours of each frame, in either run.
std::string still_clip(int32_t w, int32_t h, int frames, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> chroma(16, 240);
  std::string bytes = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F25:1 Ip A1:1 C420jpeg\n";
  const size_t chroma_bytes = 2 * static_cast<size_t>((w + 1) / 2) * static_cast<size_t>((h + 1) / 2);
  for (int f = 0; f < frames; ++f) {
    bytes += "FRAME\n";
    for (int32_t r = 0; r < h; ++r) {
      for (int32_t c = 0; c < w; ++c) {
        const bool up = ((r / 2 + c / 2 + f) & 1) != 0;
        const int32_t x = c < w / 3 ? c + 3 * f : c;  // the left third pans
        bytes += static_cast<char>(110 + (up ? 5 : -5) + (r * 3 + x * 5) % 60);
      }
    }
    for (size_t i = 0; i < chroma_bytes; ++i) bytes += static_cast<char>(chroma(random));
  }
  return bytes;
}

TEST_P(ThreadedRun, WritesWhatThePluginWritesWithTheStillAreaStage) {
  const ClipCase& c = GetParam();
  const std::string input = still_clip(c.w, c.h, c.frames, 13u);
  expect_plugin_output(input, c.frames, c.w > 2 && c.h > 1 && c.frames > 1, std::nullopt, true);
  if (c.frames > 2 && c.w >= 16 && c.h >= 16) {
    EXPECT_NE(run(input, PLUGIN, VARIANT_FPU, std::nullopt, true).output,
              run(input, PLUGIN, VARIANT_FPU, std::nullopt, false).output)
        << "the stage must have settled samples to compare";
  }
}

// Every sample format, on clips of a few sizes: half noise that the filter replaces, half nearly
// flat, where at 16 bits several samples share a y and an untouched sample must keep its own.
struct FormatCase {
  const char* name;
  const char* header_tags;  // after the size; empty for raw frames
};

const FormatCase FORMAT_CASES[] = {
    {"Y420jpeg", "C420jpeg"},
    {"Y420mpeg2", "C420mpeg2"},
    {"Y411", "C411"},
    {"Y422", "C422"},
    {"Y444", "C444"},
    {"Mono", "Cmono"},
    {"Y420p10", "C420p10"},
    {"Y422p12", "C422p12"},
    {"Y444p16", "C444p16"},
    {"Mono16", "Cmono16"},
    {"Y420FullRange", "C420jpeg XCOLORRANGE=FULL"},
    {"Y444p10FullRange", "C444p10 XCOLORRANGE=FULL"},
    {"Raw", ""},
};

struct ShapeCase {
  int32_t w, h;
  int frames;
};
constexpr ShapeCase FORMAT_SHAPES[] = {{17, 3, 5}, {33, 31, 2}, {129, 47, 4}};

// Raw frames of random pixels in the editor's scale.
std::string raw_clip(tool::RawSize size, int frames, std::mt19937& random) {
  std::uniform_int_distribution<int> luma(0, 4096), chroma(-2048, 2048);
  std::string bytes;
  std::vector<PIXEL_YC> image(static_cast<size_t>(size.width) * size.height);
  for (int f = 0; f < frames; ++f) {
    for (PIXEL_YC& p : image) {
      p = PIXEL_YC{static_cast<int16_t>(luma(random)), static_cast<int16_t>(chroma(random)),
                   static_cast<int16_t>(chroma(random))};
    }
    const std::vector<uint8_t> frame = tool_test::raw_frame(size, image.data(), size.width);
    bytes.append(frame.begin(), frame.end());
  }
  return bytes;
}

class SampleFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SampleFormats, WriteWhatThePluginWritesFrameByFrame) {
  const FormatCase& c = GetParam();
  for (const ShapeCase& shape : FORMAT_SHAPES) {
    SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h) + ", " + std::to_string(shape.frames) +
                 " frames");
    std::mt19937 random(23u);
    if (std::string(c.header_tags).empty()) {
      const tool::RawSize size{shape.w, shape.h};
      expect_plugin_output(raw_clip(size, shape.frames, random), shape.frames, true, size);
      continue;
    }
    const std::string header =
        "YUV4MPEG2 W" + std::to_string(shape.w) + " H" + std::to_string(shape.h) + " F25:1 Ip A1:1 " + c.header_tags;
    const tool::FrameLayout layout = tool::parse_stream_header(header).layout;
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < shape.frames; ++f) frames.push_back(tool_test::mixed_frame(layout, random));
    expect_plugin_output(tool_test::y4m_stream(header, frames), shape.frames, true);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SampleFormats, ::testing::ValuesIn(FORMAT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A stream that breaks off inside frame 4: frames 1 to 3 are filtered (the third as the last of the
// clip) and written whole, then the problem is reported, as the plug-in's run does.
TEST(ThreadedRun, ReportsABrokenStreamAfterTheWholeFramesBeforeIt) {
  const std::string whole = clip(64, 32, 5, 5u);
  const size_t frame = 6 + 64 * 32 * 3 / 2;
  const std::string broken = whole.substr(0, whole.size() - frame - frame / 2);
  const int32_t variant = VARIANT_FPU;
  const RunResult plugin = run(broken, PLUGIN, variant);
  EXPECT_NE(plugin.problem, "");
  for (int threads : THREAD_COUNTS) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const RunResult threaded = run(broken, threads, variant);
    EXPECT_EQ(threaded.problem, plugin.problem);
    EXPECT_EQ(threaded.output, plugin.output);
    EXPECT_EQ(threaded.output.size(), whole.find('\n') + 1 + 3 * frame);
  }
}

}  // namespace
