/*
 * Decides whether a clip can be filtered and reads the luma plane of its frames. clip_refusal goes
 * from the general to the particular: constant format, constant size, sample format, then frame
 * size. The first failure becomes the message, with a conversion call a script can paste in, and
 * an empty string means the clip is taken. clip_shape and frame_luma count on a clip that passed.
 */
#include "vapoursynth/clip_format.h"

#include "VSConstants4.h"

namespace vsplugin {
namespace {

constexpr int MIN_BITS = 8;
constexpr int MAX_BITS = 16;

// The format's name as a script writes it (vs.GRAY16 for the core's "Gray16").
std::string format_name(const VSVideoFormat& format, const VSAPI* vsapi) {
  char name[32] = {};
  if (!vsapi->getVideoFormatName(&format, name)) return "this format";
  std::string text = name;
  if (text.rfind("Gray", 0) == 0) text.replace(0, 4, "GRAY");
  return text;
}

// The shifts are powers of two: 1,1 is 4:2:0, 2,0 is 4:1:1, 1,0 is 4:2:2 and 0,0 is 4:4:4. Gray
// has no chroma to check.
bool subsampling_taken(const VSVideoFormat& format) {
  if (format.colorFamily == cfGray) return true;
  const int w = format.subSamplingW;
  const int h = format.subSamplingH;
  return (w == 1 && h == 1) || (w == 2 && h == 0) || (w == 1 && h == 0) || (w == 0 && h == 0);
}

// The nearest format that is taken: integer samples, at most 16 bits, and the chroma of an untaken
// subsampling at full resolution (which loses nothing).
std::string conversion_advice(const VSVideoFormat& format, const VSAPI* vsapi, VSCore* core) {
  VSVideoFormat target = {};
  // Float samples and integers above 16 bits become 16, fewer than 8 bits become 8, and depths
  // between stay: 10 remains 10.
  const int bits = format.sampleType == stInteger && format.bitsPerSample <= MAX_BITS
                       ? (format.bitsPerSample < MIN_BITS ? MIN_BITS : format.bitsPerSample)
                       : MAX_BITS;
  std::string call;
  if (format.colorFamily == cfGray || format.colorFamily == cfYUV) {
    // A 4:1:0 clip (shifts 2,2) is not kept, so its advice names the 4:4:4 format of the same
    // family.
    const bool keep = subsampling_taken(format);
    vsapi->queryVideoFormat(&target, format.colorFamily, stInteger, bits, keep ? format.subSamplingW : 0,
                            keep ? format.subSamplingH : 0, core);
    call = "core.resize.Point(clip, format=vs." + format_name(target, vsapi) + ")";
  } else {
    // Other families, such as RGB, are sent to 4:2:0 YUV; the call names a matrix because RGB to
    // YUV needs one.
    vsapi->queryVideoFormat(&target, cfYUV, stInteger, bits > MIN_BITS ? bits : MIN_BITS, 1, 1, core);
    call = "core.resize.Bicubic(clip, format=vs." + format_name(target, vsapi) + ", matrix_s=\"170m\")";
  }
  return "convert it first, e.g. clip = " + call;
}

}  // namespace

std::string clip_refusal(const VSVideoInfo& vi, const VSAPI* vsapi, VSCore* core) {
  if (vi.format.colorFamily == cfUndefined) {
    return "the clip's format varies from frame to frame: give it one format first, e.g. clip = "
           "core.resize.Point(clip, format=vs.YUV420P8)";
  }
  // VapourSynth gives a clip of varying frame size a width and height of 0, so this must come
  // before the size limits are tested.
  if (vi.width == 0 || vi.height == 0) {
    return "the clip's frame size varies from frame to frame: give it one size first, e.g. clip = "
           "core.resize.Bicubic(clip, 720, 480)";
  }
  const VSVideoFormat& format = vi.format;
  const bool family = format.colorFamily == cfGray || format.colorFamily == cfYUV;
  const bool depth =
      format.sampleType == stInteger && format.bitsPerSample >= MIN_BITS && format.bitsPerSample <= MAX_BITS;
  if (!family || !depth || !subsampling_taken(format)) {
    return format_name(format, vsapi) +
           " is not taken: the filter works on the luma of GRAY and YUV clips (4:2:0, 4:1:1, 4:2:2 or 4:4:4) of "
           "integer samples of 8 to 16 bits; " +
           conversion_advice(format, vsapi, core);
  }
  return frame_size_refusal(vi.width, vi.height);
}

FrameShape clip_shape(const VSVideoInfo& vi) { return FrameShape{vi.width, vi.height, vi.format.bitsPerSample}; }

// The view borrows the frame's memory, so the frame must not be freed while the view is in use.
LumaView frame_luma(const VSFrame* frame, const VSAPI* vsapi) {
  LumaView view;
  view.samples = vsapi->getReadPtr(frame, 0);
  view.stride = vsapi->getStride(frame, 0);
  int missing = 0;
  const int64_t range = vsapi->mapGetInt(vsapi->getFramePropertiesRO(frame), "_ColorRange", 0, &missing);
  // An absent property reads as 0, which is also the value of VSC_RANGE_FULL; without the missing
  // flag, untagged frames would pass for full range.
  view.full_range = !missing && range == VSC_RANGE_FULL;
  return view;
}

}  // namespace vsplugin
