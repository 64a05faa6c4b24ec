// Streams through the real plug-in: what passes through unchanged, what the plug-in's result becomes,
// and what happens to the frames before a problem.
#include "tool/run/filter_pipeline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#ifndef VELTRANE_AUF_PATH
#include "filter/work_buffers.h"
#endif
#include "tests/tool/test_plugin.h"
#include "tests/tool/test_streams.h"
#include "tool/formats/raw_io.h"
#include "tool/formats/yc_frame.h"
#include "tool/system/tool_error.h"

namespace {

using tool::FilterSettings;
using tool_test::get_sample;

struct StreamRun {
  std::string output;
  tool::FilterResult result;
  std::string problem;  // the InputError the run ended with, if any
};

StreamRun run_stream(const std::string& input, const tool::RawSize* raw = nullptr, FilterSettings settings = {}) {
  tool::MemoryInput in(input);
  tool::ByteReader reader(in);
  std::unique_ptr<tool::FrameSource> source;
  std::unique_ptr<tool::FrameSink> sink;
  if (raw) {
    source = std::make_unique<tool::RawSource>(reader, *raw);
    sink = std::make_unique<tool::RawSink>(*raw);
  } else {
    auto y4m = std::make_unique<tool::Y4mSource>(reader);
    sink = std::make_unique<tool::Y4mSink>(y4m->header());
    source = std::move(y4m);
  }
  auto filter_host = tool::start_host(tool_test::test_plugin(), source->width(), source->height(), settings);
  tool::MemoryOutput out;
  tool::Progress silent(false, stderr);
  StreamRun run;
  try {
    run.result = tool::filter_stream(*source, *sink, *filter_host, out, silent);
  } catch (const tool::InputError& error) {
    run.problem = error.what();
  }
  run.output = out.bytes();
  return run;
}

// What the plug-in makes of a clip of YC frames (width x height each, rows of width pixels), driven
// through the stand-in host directly.
std::vector<std::vector<PIXEL_YC>> plugin_results(int32_t width, int32_t height,
                                                  const std::vector<std::vector<PIXEL_YC>>& frames) {
  host::StandInHost filter_host(tool_test::test_plugin(), (width + 15) / 16 * 16, height + (height & 1), width, height);
  EXPECT_TRUE(filter_host.start());
  std::vector<std::vector<PIXEL_YC>> results;
  auto collect = [&] {
    while (filter_host.can_process()) {
      const PIXEL_YC* image = nullptr;
      EXPECT_EQ(filter_host.process(&image), 1);
      std::vector<PIXEL_YC> result;
      for (int32_t r = 0; r < height; ++r) {
        const PIXEL_YC* row = image + r * filter_host.max_w();
        result.insert(result.end(), row, row + width);
      }
      results.push_back(result);
    }
  };
  for (const auto& frame : frames) {
    PIXEL_YC* slot = filter_host.input_slot();
    for (int32_t r = 0; r < height; ++r) {
      std::copy(frame.begin() + r * width, frame.begin() + (r + 1) * width, slot + r * filter_host.max_w());
    }
    filter_host.push_input();
    collect();
  }
  filter_host.end_input();
  collect();
  return results;
}

struct StreamFormat {
  const char* tag;
  tool::SampleRange range;
};
void PrintTo(const StreamFormat& c, std::ostream* os) {
  *os << c.tag << (c.range == tool::SampleRange::full ? " full range" : "");
}

class EveryColourSpace : public ::testing::TestWithParam<StreamFormat> {};

// Odd sizes, so the image area is padded and the chroma planes rounded up (a width of 37 leaves 4:1:1
// a last chroma column of one pixel). Each output pixel is the input's sample unless the plug-in
// changed its y; chroma and the headers are the input's bytes.
TEST_P(EveryColourSpace, KeepsEverySampleThePluginDidNotChange) {
  const StreamFormat& format = GetParam();
  const tool::ColourSpace& colour = *tool::find_colour_space(format.tag);
  const tool::FrameLayout layout = tool::make_frame_layout(37, 23, colour);
  const std::string range = format.range == tool::SampleRange::full ? "FULL" : "LIMITED";
  const std::string header =
      std::string("YUV4MPEG2 W37 H23 F30000:1001 It A10:11 C") + format.tag + " XCOLORRANGE=" + range;
  std::mt19937 random(colour.sampling.bit_depth * 1000 + colour.sampling.chroma_shift_x * 10 +
                      colour.sampling.chroma_shift_y);
  std::vector<std::vector<uint8_t>> frames;
  std::string input = header + "\n";
  const char* markers[] = {"", " Ib", "", " XNOTE=3"};
  for (const char* marker : markers) {
    frames.push_back(tool_test::mixed_frame(layout, random));
    input += tool_test::frame_bytes(frames.back(), marker);
  }

  const StreamRun run = run_stream(input);
  ASSERT_EQ(run.problem, "");
  const tool_test::ParsedStream output = tool_test::parse_stream(run.output);
  EXPECT_EQ(output.header, header);
  ASSERT_EQ(output.frames.size(), frames.size());

  const tool::SampleTables tables(colour.sampling.bit_depth, format.range);
  std::vector<std::vector<PIXEL_YC>> yc(frames.size(), std::vector<PIXEL_YC>(37 * 23));
  for (size_t f = 0; f < frames.size(); ++f) tool::frame_to_yc(layout, tables, frames[f].data(), yc[f].data(), 37);
  const std::vector<std::vector<PIXEL_YC>> results = plugin_results(37, 23, yc);
  ASSERT_EQ(results.size(), frames.size());

  int64_t changed = 0;
  int64_t kept = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    EXPECT_EQ(output.frames[f].marker_params, markers[f]);
    const std::vector<uint8_t>& in = frames[f];
    const std::vector<uint8_t>& out = output.frames[f].data;
    ASSERT_EQ(out.size(), in.size());
    for (int64_t i = 0; i < 37 * 23; ++i) {
      const uint32_t original = get_sample(in, i, layout.bytes_per_sample);
      const uint32_t written = get_sample(out, i, layout.bytes_per_sample);
      const int16_t y = results[f][static_cast<size_t>(i)].y;
      if (y == tables.luma(original)) {
        ASSERT_EQ(written, original) << "frame " << f << ", pixel " << i << ": untouched, yet changed";
        ++kept;
      } else {
        ASSERT_EQ(written, tool::yc_to_luma(y, colour.sampling.bit_depth, format.range))
            << "frame " << f << ", pixel " << i;
        ++changed;
      }
    }
    EXPECT_TRUE(std::equal(in.begin() + layout.luma_bytes, in.end(), out.begin() + layout.luma_bytes))
        << "frame " << f << ": chroma changed";
  }
  EXPECT_GT(changed, 0) << "the filter replaced nothing: the test shows nothing";
  EXPECT_GT(kept, changed);
  EXPECT_EQ(run.result.pixels_changed, changed);
}

std::vector<StreamFormat> every_format() {
  std::vector<StreamFormat> formats;
  for (const char* tag :
       {"420jpeg", "420mpeg2", "420paldv", "420",    "411",    "422",    "444",    "mono",   "420p10", "422p10",
        "444p10",  "mono10",   "420p12",   "422p12", "444p12", "mono12", "420p16", "422p16", "444p16", "mono16"}) {
    formats.push_back(StreamFormat{tag, tool::SampleRange::video});
  }
  // Full range at every depth, and DV's layout.
  for (const char* tag : {"420jpeg", "411", "422p10", "444p12", "420p16", "mono16"}) {
    formats.push_back(StreamFormat{tag, tool::SampleRange::full});
  }
  return formats;
}

INSTANTIATE_TEST_SUITE_P(Tags, EveryColourSpace, ::testing::ValuesIn(every_format()), [](const auto& info) {
  return std::string(info.param.tag) + (info.param.range == tool::SampleRange::full ? "_full" : "");
});

// Raw mode hands the plug-in the values as they stand and writes its result, all three values.
TEST(RawMode, WritesThePluginsOutputExactly) {
  const tool::RawSize size{45, 17};
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> luma(-500, 5000);
  std::uniform_int_distribution<int32_t> chroma(-32768, 32767);
  std::vector<std::vector<PIXEL_YC>> frames(3, std::vector<PIXEL_YC>(45 * 17));
  std::string input;
  for (auto& frame : frames) {
    for (PIXEL_YC& p : frame) {
      p = PIXEL_YC{static_cast<int16_t>(luma(random)), static_cast<int16_t>(chroma(random)),
                   static_cast<int16_t>(chroma(random))};
    }
    std::vector<uint8_t> bytes;
    bytes = tool_test::raw_frame(size, frame.data(), 45);
    input.append(bytes.begin(), bytes.end());
  }

  const StreamRun run = run_stream(input, &size);
  ASSERT_EQ(run.problem, "");
  std::string expected;
  for (const auto& result : plugin_results(45, 17, frames)) {
    std::vector<uint8_t> bytes;
    bytes = tool_test::raw_frame(size, result.data(), 45);
    expected.append(bytes.begin(), bytes.end());
  }
  EXPECT_EQ(run.output, expected);
  EXPECT_NE(run.output, input) << "the filter changed nothing: the test shows nothing";
  EXPECT_GT(run.result.pixels_changed, 0);
}

TEST(ClipLength, EveryFrameComesOut) {
  const std::string header = "YUV4MPEG2 W20 H10 C420jpeg";
  const tool::FrameLayout layout = tool::make_frame_layout(20, 10, tool::default_colour_space());
  std::mt19937 random(3);
  for (size_t count : {0u, 1u, 2u, 3u}) {
    std::vector<std::vector<uint8_t>> frames;
    for (size_t i = 0; i < count; ++i) frames.push_back(tool_test::mixed_frame(layout, random));
    const StreamRun run = run_stream(tool_test::y4m_stream(header, frames));
    ASSERT_EQ(run.problem, "");
    EXPECT_EQ(tool_test::parse_stream(run.output).frames.size(), count);
    EXPECT_EQ(run.result.frames, static_cast<int64_t>(count));
  }
}

// Columns that differ by 4 steps across, 8 steps between frames, and carry a vertical dot pattern
// the filter replaces: the spatial threshold must stop it at 100, the temporal one must not.
TEST(Thresholds, ReachTheirTrackbars) {
  const tool::FrameLayout layout = tool::make_frame_layout(64, 32, *tool::find_colour_space("mono"));
  std::vector<std::vector<uint8_t>> frames;
  for (int32_t t = 0; t < 4; ++t) {
    std::vector<uint8_t> data(static_cast<size_t>(layout.frame_bytes));
    for (int32_t r = 0; r < 32; ++r) {
      for (int32_t c = 0; c < 64; ++c) {
        const int32_t dots = (r & 2) ? -3 : 3;
        data[static_cast<size_t>(r * 64 + c)] = static_cast<uint8_t>(100 + 4 * (c & 1) + 8 * (t & 1) + dots);
      }
    }
    frames.push_back(data);
  }
  const std::string input = tool_test::y4m_stream("YUV4MPEG2 W64 H32 Cmono", frames);
  EXPECT_EQ(run_stream(input, nullptr, FilterSettings{100, 50}).result.pixels_changed, 0);
  EXPECT_GT(run_stream(input, nullptr, FilterSettings{50, 100}).result.pixels_changed, 0);
}

struct Damage {
  const char* name;
  std::string after_three_frames;
  std::string message;
};
void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

class DamagedStreams : public ::testing::TestWithParam<Damage> {};

// The three complete frames come out whole, filtered as a clip of three, and then the problem.
TEST_P(DamagedStreams, WriteEveryCompleteFrameFirst) {
  const std::string header = "YUV4MPEG2 W24 H12 C444";
  const tool::FrameLayout layout = tool::make_frame_layout(24, 12, *tool::find_colour_space("444"));
  std::mt19937 random(11);
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(tool_test::mixed_frame(layout, random));
  const std::string clean = tool_test::y4m_stream(header, frames);

  const StreamRun damaged = run_stream(clean + GetParam().after_three_frames);
  EXPECT_NE(damaged.problem.find(GetParam().message), std::string::npos) << damaged.problem;
  EXPECT_EQ(damaged.output, run_stream(clean).output);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedStreams,
    ::testing::Values(Damage{"truncated_frame", "FRAME\n" + std::string(100, 'x'), "frame 4 is truncated: 100 of 864"},
                      Damage{"trailing_garbage", "\r\n", "after frame 3: expected a FRAME marker"},
                      Damage{"corrupt_marker", "FRAME_" + std::string(864, 'x'), "found \"FRAME_"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LargestFrame, IsFilteredWhole) {
  const tool::FrameLayout layout = tool::make_frame_layout(720, 480, tool::default_colour_space());
  std::mt19937 random(5);
  const std::vector<std::vector<uint8_t>> frames = {tool_test::mixed_frame(layout, random),
                                                    tool_test::mixed_frame(layout, random)};
  const StreamRun run = run_stream(tool_test::y4m_stream("YUV4MPEG2 W720 H480 C420mpeg2", frames));
  ASSERT_EQ(run.problem, "");
  EXPECT_EQ(tool_test::parse_stream(run.output).frames.size(), 2u);
  EXPECT_GT(run.result.pixels_changed, 0);
}

// Runs a stream with the given rule for unfiltered frames (the program's is out_of_memory), calling
// after_start once the filter has started; the problem is the ToolError's message and exit status.
struct RuledRun {
  std::string output;
  std::string problem;
  int status = 0;
};

RuledRun run_ruled(
    const std::string& input, tool::UnfilteredFrames unfiltered, const std::function<void()>& after_start = [] {}) {
  tool::MemoryInput in(input);
  tool::ByteReader reader(in);
  tool::Y4mSource source(reader);
  tool::Y4mSink sink(source.header());
  auto filter_host = tool::start_host(tool_test::test_plugin(), source.width(), source.height(), FilterSettings{});
  after_start();
  tool::MemoryOutput out;
  tool::Progress silent(false, stderr);
  RuledRun run;
  try {
    tool::filter_stream(source, sink, *filter_host, out, silent, unfiltered);
  } catch (const tool::ToolError& error) {
    run.problem = error.what();
    run.status = error.status();
  }
  run.output = out.bytes();
  return run;
}

std::string noise_clip(int frames) {
  const tool::FrameLayout layout = tool::make_frame_layout(40, 20, tool::default_colour_space());
  std::mt19937 random(23);
  std::vector<std::vector<uint8_t>> data;
  for (int i = 0; i < frames; ++i) data.push_back(tool_test::mixed_frame(layout, random));
  return tool_test::y4m_stream("YUV4MPEG2 W40 H20 C420jpeg", data);
}

// A clip of one frame has no neighbours to copy: the frame stands in for them and is filtered, so
// its images come back exchanged and the program's rule accepts it.
TEST(UnfilteredFrames, AClipOfOneFrameIsFiltered) {
  const std::string clip = noise_clip(1);
  const RuledRun run = run_ruled(clip, tool::UnfilteredFrames::out_of_memory);
  EXPECT_EQ(run.problem, "");
  EXPECT_EQ(run.output, run_stream(clip).output);
}

#ifndef VELTRANE_AUF_PATH

// The linked plug-in's heap, refusing every allocation from the n-th (counted from 0) on.
class RefusingHeap {
 public:
  explicit RefusingHeap(int first_refused) {
    left_ = first_refused;
    heap_allocate = allocate;
  }
  ~RefusingHeap() { heap_allocate = std::malloc; }
  RefusingHeap(const RefusingHeap&) = delete;
  RefusingHeap& operator=(const RefusingHeap&) = delete;

 private:
  static void* allocate(size_t bytes) { return left_-- > 0 ? std::malloc(bytes) : nullptr; }
  static int left_;
};
int RefusingHeap::left_ = 0;

struct Refusal {
  int first_refused;  // of the neighbour copies: frame 1 takes one, frames 2 and 3 two each
  int frame;          // the first frame that cannot be filtered
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << "from allocation " << c.first_refused; }

class HeapRefusals : public ::testing::TestWithParam<Refusal> {};

// Where the heap refuses a neighbour copy, the plug-in passes the frame through unchanged; the run
// stops there as out of memory, after the frames before it, which are those of an undisturbed run.
// Under the rule for plug-ins that may pass frames through, the same frame goes out unfiltered.
TEST_P(HeapRefusals, EndTheRunBeforeTheUnfilteredFrame) {
  const Refusal& c = GetParam();
  const std::string clip = noise_clip(4);
  const std::string full = run_stream(clip).output;
  std::unique_ptr<RefusingHeap> heap;
  auto refuse = [&] { heap = std::make_unique<RefusingHeap>(c.first_refused); };
  const RuledRun run = run_ruled(clip, tool::UnfilteredFrames::out_of_memory, refuse);
  heap.reset();
  EXPECT_EQ(run.problem, "out of memory: frame " + std::to_string(c.frame) + " could not be filtered");
  EXPECT_EQ(run.status, tool::EXIT_IO_ERROR);
  const tool_test::ParsedStream written = tool_test::parse_stream(run.output);
  const tool_test::ParsedStream expected = tool_test::parse_stream(full);
  ASSERT_EQ(written.frames.size(), static_cast<size_t>(c.frame - 1));
  for (size_t i = 0; i < written.frames.size(); ++i) {
    EXPECT_EQ(written.frames[i].data, expected.frames[i].data) << "frame " << i + 1;
  }

  const RuledRun lenient = run_ruled(clip, tool::UnfilteredFrames::written, refuse);
  heap.reset();
  EXPECT_EQ(lenient.problem, "");
  EXPECT_EQ(tool_test::parse_stream(lenient.output).frames.size(), 4u);
  EXPECT_NE(lenient.output, full);
}

INSTANTIATE_TEST_SUITE_P(NeighbourCopies, HeapRefusals,
                         ::testing::Values(Refusal{0, 1}, Refusal{1, 2}, Refusal{2, 2}, Refusal{3, 3}, Refusal{5, 4}));

#endif

}  // namespace
