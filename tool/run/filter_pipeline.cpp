#include "tool/run/filter_pipeline.h"

#include <deque>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "plugin/frame_size.h"
#include "tool/system/interruption.h"
#include "tool/system/tool_error.h"

namespace tool {

std::unique_ptr<host::StandInHost> start_host(host::PluginModule plugin, int32_t width, int32_t height,
                                              const FilterSettings& settings) {
  auto filter_host = std::make_unique<host::StandInHost>(std::move(plugin), rounded_frame_w(width),
                                                         rounded_frame_h(height), width, height);
  try {
    filter_host->set_track(0, settings.th2d);
    filter_host->set_track(1, settings.th3d);
  } catch (const host::HostError& error) {
    throw UsageError(std::string("the plug-in does not take these thresholds: ") + error.what());
  }
  if (!filter_host->start()) throw IoError("the plug-in did not start (func_init failed)");
  return filter_host;
}

FilterResult filter_stream(FrameCodec& codec, host::StandInHost& host, OutputStream& out, Progress& progress,
                           UnfilteredFrames unfiltered) {
  codec.write_header(out);
  out.flush();
  FilterResult result;
  std::deque<StreamFrame> waiting;  // read and pushed, not yet written
  std::vector<StreamFrame> spare;   // buffers to reuse, so nothing is allocated per frame

  auto stop_if_requested = [&] {
    if (const int signal = stop_signal()) throw Interrupted(signal, result.frames);
  };

  auto write_ready = [&] {
    while (host.can_process()) {
      const std::string frame_number = std::to_string(result.frames + 1);
      const PIXEL_YC* output = nullptr;
      if (host.process(&output) != 1) throw InputError("the plug-in refused frame " + frame_number);
      if (unfiltered == UnfilteredFrames::out_of_memory && !host.last_frame_exchanged()) {
        throw IoError("out of memory: frame " + frame_number + " could not be filtered");
      }
      result.pixels_changed += codec.write_frame(waiting.front(), output, host.max_w(), out);
      out.flush();
      spare.push_back(std::move(waiting.front()));
      waiting.pop_front();
      ++result.frames;
      progress.frame_done();
      stop_if_requested();
    }
  };

  std::exception_ptr problem;
  while (true) {
    stop_if_requested();
    StreamFrame frame;
    if (!spare.empty()) {
      frame = std::move(spare.back());
      spare.pop_back();
    }
    bool got = false;
    try {
      got = codec.read_frame(frame);
    } catch (const Interrupted& interrupted) {
      throw Interrupted(interrupted.signal(), result.frames);
    } catch (const ToolError&) {
      problem = std::current_exception();
    }
    // Where a stop request ended the input (Ctrl-C reaches the program that writes into a pipe too),
    // the stream did not really end.
    stop_if_requested();
    if (!got) {
      host.end_input();
      write_ready();
      break;
    }
    codec.to_yc(frame, host.input_slot(), host.max_w());
    host.push_input();
    waiting.push_back(std::move(frame));
    write_ready();
  }
  if (problem) std::rethrow_exception(problem);
  return result;
}

}  // namespace tool
