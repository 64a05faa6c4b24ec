// The tool's whole way from input bytes to output bytes, the plug-in included: a YUV4MPEG2 stream
// read, every frame filtered by the real plug-in in the stand-in host, and the stream written.
//
// Bad input may only end the run with an InputError, never with another failure. Whatever happens,
// the output is a well-formed stream: nothing when the header is unusable, otherwise the input's
// header and one output frame for every frame the input holds complete before its first problem,
// with the same marker and the same size, and the same bytes except for luma samples.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/stand_in_host.h"
#include "tests/fuzz/fuzz_check.h"
#include "tool/formats/frame_source.h"
#include "tool/formats/y4m_stream.h"
#include "tool/run/filter_pipeline.h"
#include "tool/run/progress.h"
#include "tool/system/byte_streams.h"
#include "tool/system/tool_error.h"

namespace {

struct Stream {
  bool has_header = false;
  tool::StreamHeader header;
  std::vector<tool::StreamFrame> frames;  // the complete frames before the first problem, if any
  bool well_formed = false;
};

Stream read_stream(const std::string& bytes) {
  Stream stream;
  tool::MemoryInput in(bytes);
  try {
    tool::ByteReader reader(in);
    tool::Y4mReader y4m(reader);
    stream.has_header = true;
    stream.header = y4m.header();
    tool::StreamFrame frame;
    while (y4m.read_frame(frame)) stream.frames.push_back(frame);
    stream.well_formed = true;
  } catch (const tool::InputError&) {
  }
  return stream;
}

// The luma plane is the first luma_bytes of a frame; nothing after it may change.
void check_frame(const tool::StreamFrame& in, const tool::StreamFrame& out, const tool::FrameLayout& layout,
                 size_t index) {
  const std::string which = "output frame " + std::to_string(index + 1);
  fuzz::check(out.marker_params == in.marker_params, which + ": marker parameters changed");
  fuzz::check(out.data.size() == in.data.size(), which + ": size changed");
  const size_t luma = static_cast<size_t>(layout.luma_bytes);
  fuzz::check(std::equal(in.data.begin() + luma, in.data.end(), out.data.begin() + luma), which + ": chroma changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  tool::MemoryOutput output;
  bool bad_input = false;
  int64_t frames_filtered = -1;
  try {
    tool::MemoryInput in(input);
    tool::ByteReader reader(in);
    tool::Y4mSource source(reader);
    tool::Y4mSink sink(source.header());
    std::unique_ptr<host::StandInHost> filter_host =
        tool::start_host(host::PluginModule::linked(), source.width(), source.height(), tool::FilterSettings{});
    tool::Progress progress(false, stderr);
    frames_filtered = tool::filter_stream(source, sink, *filter_host, output, progress).frames;
  } catch (const tool::InputError&) {
    bad_input = true;
  }
  // Any other exception leaves this function: libFuzzer reports it as a crash.

  const Stream expected = read_stream(input);
  fuzz::check(bad_input == !expected.well_formed, bad_input ? "good input refused" : "bad input accepted");
  if (!expected.has_header) {
    fuzz::check(output.bytes().empty(), "output for an input without a usable header");
    return 0;
  }
  const Stream written = read_stream(output.bytes());
  fuzz::check(written.well_formed, "the output is not a well-formed stream");
  fuzz::check(written.header.line == expected.header.line, "the output's header is not the input's");
  fuzz::check(written.frames.size() == expected.frames.size(),
              std::to_string(written.frames.size()) + " frames written of " + std::to_string(expected.frames.size()) +
                  " complete ones");
  if (!bad_input) {
    fuzz::check(frames_filtered == static_cast<int64_t>(expected.frames.size()), "frames filtered miscounted");
  }
  for (size_t i = 0; i < expected.frames.size(); ++i) {
    check_frame(expected.frames[i], written.frames[i], expected.header.layout, i);
  }
  return 0;
}
