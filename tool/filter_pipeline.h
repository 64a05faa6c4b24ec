// Runs a stream through the plug-in, frame by frame, as the editor would run a clip.
//
// Memory stays constant however long the stream: the host keeps three frames (previous, current,
// next) and the tool the stream bytes of the at most two frames the host holds unprocessed. A frame
// is filtered once the frame after it has been read, so the end of the clip is found by reading one
// frame ahead.
//
// When the input goes bad mid-stream, every frame read completely before the problem is still
// filtered (the last of them as the end of the clip) and written, whole; then the problem is thrown.
#pragma once

#include <cstdint>
#include <memory>

#include "host/stand_in_host.h"
#include "tool/byte_streams.h"
#include "tool/frame_codec.h"
#include "tool/progress.h"

namespace tool {

struct FilterSettings {
  int32_t th2d = 50;
  int32_t th3d = 50;
};

// A host for frames of width x height: the image area is the width rounded up to 16 and the height
// rounded up to even, the size the plug-in processes. The trackbars are set and the filter started.
// Throws UsageError for a trackbar value the plug-in does not take, IoError when it does not start.
std::unique_ptr<host::StandInHost> start_host(host::PluginModule plugin, int32_t width, int32_t height,
                                              const FilterSettings& settings);

struct FilterResult {
  int64_t frames = 0;
  int64_t pixels_changed = 0;  // pixels whose luma the filter changed, over all frames
};

// Writes the codec's header, then every frame of the input filtered. Throws ToolError.
FilterResult filter_stream(FrameCodec& codec, host::StandInHost& host, OutputStream& out, Progress& progress);

}  // namespace tool
