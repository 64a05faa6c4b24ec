// A stream through the filter on several threads, with the same output as the plug-in's frame by frame
// run (tool/run/filter_pipeline.h), bit for bit.
//
// Three stages overlap: one thread reads frames and converts them to the host's YC images, the
// calling thread filters each frame in stripes of columns on a pool of threads (tool/run/stripe_workers.h),
// and one thread converts the results back and writes them. Each frame is filtered as the frame
// procedure filters it: at the frame size rounded up to 16 columns and 2 rows (the image area here),
// against the previous and the next frame, the one neighbour standing in for both at either end of
// the clip and the frame itself for a clip of one frame; the images are padded as the stand-in host
// pads them. A fixed number of frames is in flight, however long the stream.
//
// Errors, progress and stop requests as in filter_stream: a problem in the input after frame N still
// leaves frames 1..N filtered and whole in the output; a problem of the output ends the run at once;
// a stop request ends it at the next frame boundary with Interrupted.
#pragma once

#include <cstdint>

#include "tool/formats/frame_sink.h"
#include "tool/formats/frame_source.h"
#include "tool/run/filter_pipeline.h"
#include "tool/run/progress.h"
#include "tool/system/byte_streams.h"

namespace tool {

struct ThreadedFilter {
  int threads = 1;  // threads that filter; the reading and writing threads come on top
  int32_t variant = 0;
  FilterSettings settings;
};

// Writes the sink's header, then every frame of the source filtered with filter.variant's kernels.
// Throws ToolError.
FilterResult filter_stream_threaded(FrameSource& source, FrameSink& sink, const ThreadedFilter& filter,
                                    OutputStream& out, Progress& progress);

}  // namespace tool
