#include "tool/run/filter_pipeline.h"

#include <deque>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "plugin/frame_rules.h"
#include "plugin/frame_size.h"
#include "tool/run/image_luma.h"
#include "tool/still/still_areas.h"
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
  // Veltrane's start fails only where the heap refuses the work buffers of its kernels.
  if (!filter_host->start()) throw IoError("out of memory: the plug-in could not allocate its work buffers");
  return filter_host;
}

namespace {

// A frame read and pushed to the host, not yet written: its bytes, and its luma as the host has it.
struct WaitingFrame {
  StreamFrame stream;
  std::vector<int16_t> luma;
};

}  // namespace

FilterResult filter_stream(FrameSource& source, FrameSink& sink, host::StandInHost& host, OutputStream& out,
                           Progress& progress, UnfilteredFrames unfiltered, bool still_areas) {
  sink.write_header(out);
  out.flush();
  const int32_t width = source.width();
  const int32_t height = source.height();
  FilterResult result;
  std::deque<WaitingFrame> waiting;  // read and pushed, not yet written
  std::vector<WaitingFrame> spare;   // buffers to reuse, so nothing is allocated per frame
  std::vector<int16_t> filtered;     // the luma of the frame being written, as the plug-in left it
  std::vector<int16_t> previous;     // the luma of the frame written last, for the still-area stage
  std::vector<uint8_t> settled;      // what the stage set, which a cap leaves
  bool has_previous = false;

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
      WaitingFrame& frame = waiting.front();
      copy_image_luma(output, host.max_w(), width, height, filtered);
      if (still_areas) {
        // The frame after is the next one waiting, read and pushed before this one could be filtered.
        const Neighbours<int16_t> neighbours =
            neighbours_of(has_previous ? previous.data() : nullptr,
                          waiting.size() > 1 ? waiting[1].luma.data() : nullptr, frame.luma.data());
        settled.resize(filtered.size());
        settle_still_areas(StillPlanes{frame.luma.data(), neighbours.prev, neighbours.next, filtered.data(),
                                       settled.data(), width, width, height});
      }
      result.pixels_changed += sink.write_frame(
          frame.stream,
          LumaPlanes{frame.luma.data(), filtered.data(), width, height, width, still_areas ? settled.data() : nullptr},
          out);
      out.flush();
      if (still_areas) {
        previous.swap(frame.luma);
        has_previous = true;
      }
      spare.push_back(std::move(frame));
      waiting.pop_front();
      ++result.frames;
      progress.frame_done();
      stop_if_requested();
    }
  };

  std::exception_ptr problem;
  while (true) {
    stop_if_requested();
    WaitingFrame frame;
    if (!spare.empty()) {
      frame = std::move(spare.back());
      spare.pop_back();
    }
    bool got = false;
    try {
      got = source.read_frame(frame.stream);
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
    source.to_yc(frame.stream, host.input_slot(), host.max_w());
    copy_image_luma(host.input_slot(), host.max_w(), width, height, frame.luma);
    host.push_input();
    waiting.push_back(std::move(frame));
    write_ready();
  }
  if (problem) std::rethrow_exception(problem);
  return result;
}

}  // namespace tool
