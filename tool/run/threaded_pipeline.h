// A stream through the filter on several threads, with the same output as the plug-in's frame by frame
// run (tool/run/filter_pipeline.h), bit for bit.
//
// The tool's own frame path: a frame is kept as the bytes it was read in, and filtered on planes of
// its luma alone (the column filter on luma_planes); the output frame is the input's bytes with only
// the luma samples the filter changed converted back (the sink's make_frame), so chroma and every
// other sample are the input's. One thread reads bytes and nothing else; the workers convert each
// frame's luma once, as soon as it is read, and filter whole frames, with work lines of their own,
// for frame n depends on input frames n-1, n and n+1 alone; each makes the output frame of each frame
// it finishes; the calling thread writes the frames in order. Which thread holds a frame at any time
// is the frame's state (tool/run/frame_hand_over.h). Where there are fewer frames left than workers
// (the end of a clip, a short clip) the frames left are cut into stripes of columns instead. A fixed
// number of frames is in flight, a few more than the workers, and nothing is allocated once the first
// frame is read (but the buffers of a shown stream, --show, the first time each is made).
//
// Each frame is filtered as the frame procedure filters it: at the frame size rounded up to 16
// columns and 2 rows, padded as the stand-in host pads its images, against the previous and the next
// frame, the one neighbour standing in for both at either end of the clip and the frame itself for a
// clip of one frame.
//
// Errors, progress and stop requests as in filter_stream: a problem in the input after frame N still
// leaves frames 1..N filtered and whole in the output; a problem of the output ends the run at once;
// a stop request ends it at the next frame boundary with Interrupted. Memory for every frame and the
// threads are taken before the first frame: where the heap or the system refuses them, the run ends
// with an IoError before writing anything.
#pragma once

#include <cstdint>

#include "filter/column_engine.h"

#include "tool/formats/frame_sink.h"
#include "tool/formats/frame_source.h"
#include "tool/run/filter_pipeline.h"
#include "tool/run/progress.h"
#include "tool/system/byte_streams.h"

namespace tool {

struct ThreadedFilter {
  int threads = 1;         // threads that filter; the reading thread and the calling one, which writes, come on top
  column_engine engine{};  // filled once at start (tool/engine/tool_engine.h)
  FilterSettings settings;
};

// The stages a frame passes on the run's threads.
enum class FrameStage { read, convert, filter, write };

// For tests: told by the thread about to run a stage of frame n (counted from 0), outside every lock
// of the run, which goes on when enter returns. A test holds one thread back at a point of its
// choosing, so that an order of events that timing makes rare happens every time.
class StageGate {
 public:
  virtual ~StageGate() = default;
  virtual void enter(FrameStage stage, int64_t frame) = 0;
};

// Writes the sink's header, then every frame of the source filtered with filter.engine.
// Throws ToolError.
FilterResult filter_stream_threaded(FrameSource& source, FrameSink& sink, const ThreadedFilter& filter,
                                    OutputStream& out, Progress& progress, StageGate* gate = nullptr);

}  // namespace tool
