/*
 * Estimates frame counts by integer division, which drops a partial last frame and clamps negative
 * lengths to zero.
 */
#include "tool/formats/stream_length.h"

#include <algorithm>

namespace tool {
namespace {

constexpr int64_t BARE_MARKER_BYTES = 6;  // "FRAME\n"

}  // namespace

int64_t y4m_frames_in(int64_t stream_bytes, const StreamHeader& header) {
  // The stored line lacks its line end, hence the extra byte.
  const int64_t header_bytes = static_cast<int64_t>(header.line.size()) + 1;
  return std::max<int64_t>(0, stream_bytes - header_bytes) / (BARE_MARKER_BYTES + header.layout.frame_bytes);
}

int64_t raw_frames_in(int64_t stream_bytes, RawSize size) {
  return std::max<int64_t>(0, stream_bytes) / raw_frame_bytes(size);
}

}  // namespace tool
