// Runs a stream through the plug-in, frame by frame, as the editor would run a clip.
//
// Memory stays constant however long the stream: the host keeps three frames (previous, current,
// next) and the tool the stream bytes and the luma of the at most two frames the host holds
// unprocessed. A frame
// is filtered once the frame after it has been read, so the end of the clip is found by reading one
// frame ahead.
//
// When the input goes bad mid-stream, every frame read completely before the problem is still
// filtered (the last of them as the end of the clip) and written, whole; then the problem is thrown.
// A problem with the plug-in or the output ends the run at once, after the frames written before it.
#pragma once

#include <cstdint>
#include <memory>

#include "host/stand_in_host.h"
#include "tool/formats/frame_sink.h"
#include "tool/formats/frame_source.h"
#include "tool/run/progress.h"
#include "tool/system/byte_streams.h"

namespace tool {

struct FilterSettings {
  int32_t th2d = 50;
  int32_t th3d = 50;
  // The still-area stage after the filter (tool/still/still_areas.h); the plug-in's own output without.
  bool still_areas = false;
};

// A host for frames of width x height: the image area is the width rounded up to 16 and the height
// rounded up to even, the size the plug-in processes. The trackbars are set and the filter started.
// Throws UsageError for a trackbar value the plug-in does not take, IoError, out of memory, when it does not start.
std::unique_ptr<host::StandInHost> start_host(host::PluginModule plugin, int32_t width, int32_t height,
                                              const FilterSettings& settings);

struct FilterResult {
  int64_t frames = 0;
  int64_t pixels_changed = 0;  // pixels whose luma the filter changed, over all frames
};

// What a frame the plug-in returns with its images not exchanged, so unfiltered, means.
enum class UnfilteredFrames {
  // Nothing: the output is what the plug-in returned. For plug-ins that may pass frames through.
  written,
  // The heap refused the frame its neighbour copies: Veltrane's plug-in filters every frame this
  // host hands it (within its size limits, the cache granted, every neighbour there, the filter
  // started) and passes one through only when that allocation fails. A clip of one frame is no
  // exception: the frame stands in for its own neighbours. The run ends there with an IoError.
  out_of_memory,
};

// Writes the sink's header, then every frame of the source filtered, passing the output on at every
// frame boundary. The plug-in runs the kernels it was opened with (tool/plugin_source.h). Throws ToolError; frames
// written before a problem are whole. A stop request (tool/system/interruption.h) ends the run at the next frame
// boundary with Interrupted: the frames already written stay, the ones read but not yet written are dropped.
// With still_areas the plug-in's luma goes through the still-area stage before it is written, against
// the neighbours the plug-in compared with.
FilterResult filter_stream(FrameSource& source, FrameSink& sink, host::StandInHost& host, OutputStream& out,
                           Progress& progress, UnfilteredFrames unfiltered = UnfilteredFrames::written,
                           bool still_areas = false);

}  // namespace tool
