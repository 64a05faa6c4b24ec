// How many frames a stream holds, from its length in bytes, for a progress display with an end.
#pragma once

#include <cstdint>

#include "tool/formats/raw_io.h"
#include "tool/formats/y4m_format.h"

namespace tool {

// YUV4MPEG2: the header line, then per frame a marker line and the frame's bytes. A marker may carry
// parameters, of any length, frame by frame, so the count is an estimate: it takes every marker to be
// the bare "FRAME\n", which makes it the most frames the stream can hold. A stream shorter than its
// header holds none.
int64_t y4m_frames_in(int64_t stream_bytes, const StreamHeader& header);

// Raw frames: exact, whole frames only.
int64_t raw_frames_in(int64_t stream_bytes, RawSize size);

}  // namespace tool
