// One frame as read from a stream and written back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

struct StreamFrame {
  // YUV4MPEG2: the FRAME marker's parameters as they stood after "FRAME" (empty, or starting with a
  // space), repeated on output. Raw frames have none.
  std::string marker_params;
  // The frame's bytes as stored in the stream.
  std::vector<uint8_t> data;
};

}  // namespace tool
