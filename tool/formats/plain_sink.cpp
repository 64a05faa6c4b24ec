/*
 * Builds each output frame from the input's bytes and the filter's luma, then passes it to the
 * format's own writer, with the replaced count carried between the two steps in MadeFrame.
 */
#include "tool/formats/plain_sink.h"

#include "tool/formats/yc_frame.h"

namespace tool {

PlainSink::PlainSink(const FrameLayout& layout) : layout_(layout), tables_(sample_tables(layout)) {}

void PlainSink::make_frame(const StreamFrame& input, const LumaPlanes& luma, MadeFrame& made) const {
  made.replaced = luma_to_frame(layout_, tables_, input.data.data(), luma, made.output);
}

int64_t PlainSink::write_made_frame(const StreamFrame& input, const MadeFrame& made, OutputStream& out) {
  write_frame_bytes(input, made.output, out);
  return made.replaced;
}

}  // namespace tool
