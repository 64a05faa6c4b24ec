// The threaded run, the tool's own frame path on planes of luma, against the plug-in's own frame by
// frame run: the same bytes for every kernel variant this processor runs, under SSE with the AVX2
// cleaner on and off where it runs, from one to fifteen threads, for frame sizes that reach every edge (odd widths and
// heights, one column or row, short frames, a clip of one or two frames, where frames are cut into stripes, and a clip
// longer than the frames the run holds, whose slots are reused), for every sample format (every depth, chroma layout
// and range, and raw frames), the same problem reported after the same whole frames when the input breaks off, and the
// same bytes again when one stage of one frame is held back while the other threads go as far as they may.
#include "tool/run/threaded_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "filter/kernels.h"
#include "host/stand_in_host.h"
#include "simd/cpu_detect.h"
#include "tests/tool/test_streams.h"
#include "tool/engine/tool_engine.h"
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

// A threaded run that does not end within a generous time (a frame that waits for another that the
// run gave up) is a failure of its own. Its threads cannot be stopped from outside: the test program
// says what hung and ends.
class Watchdog {
 public:
  explicit Watchdog(std::string what)
      : thread_([this, what] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_cv_.wait_for(lock, std::chrono::seconds(120), [&] { return ended_; })) {
            std::fprintf(stderr, "the threaded run did not end: %s\n", what.c_str());
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    ended_cv_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = false;
  std::thread thread_;
};

// YUV4MPEG2, or raw frames of the given size; the threaded run with the tool's engine of the variant,
// with or without the AVX2 cleaner, its stages told to the gate; with still_areas the still-area stage
// after the filter.
RunResult run(const std::string& input, int threads, int32_t variant, std::optional<tool::RawSize> raw = std::nullopt,
              tool::StageGate* gate = nullptr, bool avx2 = false, bool still_areas = false) {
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
      const Watchdog watchdog(std::to_string(threads) + " threads, " + variant_name(variant));
      const tool::ThreadedFilter filter{threads, tool::fill_column_engine(variant, avx2), settings};
      done = tool::filter_stream_threaded(*source, *sink, filter, out, silent, gate);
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
// under SSE with the AVX2 cleaner where it runs (true).
std::vector<bool> avx2_for(int32_t variant) {
  if (variant == VARIANT_SSE && tool::avx2_refusal() == nullptr) return {false, true};
  return {false};
}

// The threaded run at every thread count against the plug-in's run, under every variant here, with
// and without the AVX2 cleaner.
void expect_plugin_output(const std::string& input, int frames, bool replaces,
                          std::optional<tool::RawSize> raw = std::nullopt, bool still_areas = false) {
  for (int32_t variant : {VARIANT_FPU, VARIANT_3DNOW, VARIANT_SSE}) {
    if (!variant_runs_here(variant)) continue;
    const RunResult plugin = run(input, PLUGIN, variant, raw, nullptr, false, still_areas);
    ASSERT_EQ(plugin.problem, "");
    ASSERT_EQ(plugin.frames, frames);
    if (replaces) {
      EXPECT_GT(plugin.changed, 0) << "the clip must have replaced pixels to compare";
    }
    for (bool avx2 : avx2_for(variant)) {
      for (int threads : THREAD_COUNTS) {
        SCOPED_TRACE(std::string(variant_name(variant)) + (avx2 ? ", AVX2 cleaner, " : ", ") + std::to_string(threads) +
                     " threads");
        const RunResult threaded = run(input, threads, variant, raw, nullptr, avx2, still_areas);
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
}

struct ClipCase {
  const char* name;
  int32_t w, h;
  int frames;
};

const ClipCase CLIP_CASES[] = {
    {"FullFrame", 720, 480, 4},
    {"OddSizes", 705, 479, 3},
    {"ShortAndNarrow", 17, 3, 5},
    {"OnePixel", 1, 1, 3},
    {"OneRow", 720, 1, 3},
    {"TwoColumns", 2, 480, 2},
    {"SingleFrame", 352, 240, 1},
    {"TwoFrames", 33, 31, 2},
    // More frames than the run holds at the most threads here (15 + 3): every slot serves several frames.
    {"LongerThanTheFramesHeld", 64, 32, 40},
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
    EXPECT_NE(run(input, PLUGIN, VARIANT_FPU, std::nullopt, nullptr, false, true).output,
              run(input, PLUGIN, VARIANT_FPU, std::nullopt, nullptr, false, false).output)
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

// One stage of one frame held back, from the moment another stage that must come first has begun,
// for a while: the other threads go on as far as the hand-over lets them, so that what timing makes
// rare happens on every run. Each case guards a rule of the hand-over: a written frame whose
// successor's filter still reads it keeps its slot; a frame waits for the writer before its slot is
// reused; a frame is filtered only once the frame after it is read, and once its neighbours' luma is
// converted.
struct HeldStage {
  const char* name;
  tool::FrameStage stage;
  int64_t frame;
  tool::FrameStage after_stage;  // begun on another thread before the hold starts
  int64_t after_frame;
};

void PrintTo(const HeldStage& held, std::ostream* out) { *out << held.name; }

const HeldStage HELD_STAGES[] = {
    {"FilterOfTheFrameAfterAWrittenOne", tool::FrameStage::filter, 1, tool::FrameStage::write, 0},
    {"WriteOfTheFirstFrame", tool::FrameStage::write, 0, tool::FrameStage::filter, 1},
    {"ReadOfTheFrameAfterTheNext", tool::FrameStage::read, 2, tool::FrameStage::convert, 1},
    {"ConversionOfANeighbour", tool::FrameStage::convert, 1, tool::FrameStage::convert, 0},
};

// Long enough for the other threads to go as far as they can, many times over at this frame size;
// the output must not depend on it.
constexpr auto HOLD = std::chrono::milliseconds(200);

class HoldOne : public tool::StageGate {
 public:
  explicit HoldOne(const HeldStage& held) : held_(held) {}

  void enter(tool::FrameStage stage, int64_t frame) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stage == held_.after_stage && frame == held_.after_frame) {
      after_begun_ = true;
      after_cv_.notify_all();
    }
    if (stage != held_.stage || frame != held_.frame) return;
    if (!after_cv_.wait_for(lock, std::chrono::seconds(30), [&] { return after_begun_; })) waited_in_vain_ = true;
    lock.unlock();
    std::this_thread::sleep_for(HOLD);
  }

  // The stage that must come first never began while the held one waited: the case tested nothing.
  bool waited_in_vain() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waited_in_vain_;
  }

 private:
  const HeldStage& held_;
  std::mutex mutex_;
  std::condition_variable after_cv_;
  bool after_begun_ = false;
  bool waited_in_vain_ = false;
};

class HeldBack : public ::testing::TestWithParam<HeldStage> {};

TEST_P(HeldBack, WritesWhatThePluginWrites) {
  const std::string input = clip(64, 32, 40, 7u);
  const int32_t variant = VARIANT_FPU;
  const RunResult plugin = run(input, PLUGIN, variant);
  ASSERT_EQ(plugin.problem, "");
  ASSERT_EQ(plugin.frames, 40);
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    HoldOne gate(GetParam());
    const RunResult threaded = run(input, threads, variant, std::nullopt, &gate);
    EXPECT_FALSE(gate.waited_in_vain());
    EXPECT_EQ(threaded.problem, "");
    EXPECT_EQ(threaded.frames, plugin.frames);
    ASSERT_EQ(threaded.output.size(), plugin.output.size());
    const size_t first_difference =
        std::mismatch(threaded.output.begin(), threaded.output.end(), plugin.output.begin()).first -
        threaded.output.begin();
    EXPECT_EQ(first_difference, threaded.output.size()) << "the first byte that differs";
  }
}

INSTANTIATE_TEST_SUITE_P(Stages, HeldBack, ::testing::ValuesIn(HELD_STAGES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
