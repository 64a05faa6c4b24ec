// What passes from the reading side of a file's run to the writing side besides the frames' bytes,
// which the filter path carries: each frame's timing, in the order the frames are read (and so
// written), and every packet of the streams that are copied. The run reads on one thread and writes
// on another, so both queues are guarded.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
}

namespace tool {

struct FrameTiming {
  int64_t pts = 0;      // in the video stream's time base, the trim's start taken off
  bool written = true;  // false: a neighbour the filter sees beside a trimmed range, not written
  bool interlaced = false;
  bool top_field_first = false;
};

class MediaLink {
 public:
  MediaLink() = default;
  ~MediaLink();
  MediaLink(const MediaLink&) = delete;
  MediaLink& operator=(const MediaLink&) = delete;

  void push_timing(const FrameTiming& timing);
  // The timing of the next frame written; a frame the reader never announced is a fault.
  FrameTiming pop_timing();
  // Takes the packet (its stream_index is the input stream's, its times the output's).
  void push_packet(AVPacket* packet);
  // The packets pushed since the last call, in order; the caller frees them.
  std::vector<AVPacket*> take_packets();

 private:
  std::mutex mutex_;
  std::deque<FrameTiming> timings_;
  std::vector<AVPacket*> packets_;
};

}  // namespace tool
