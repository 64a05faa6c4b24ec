// The plug-in's one way into the filter and the tool: every call of the column filter, the luma
// scale, the change cap, the dot meter and the frame-size limits is made in filter_adapter.cpp, so
// that the rest of the plug-in knows only these plain types and nothing of VapourSynth reaches the
// filter's code.
//
// A frame goes through exactly as the tool's threaded run takes it: its luma on the editor's y
// scale in a plane whose size is the frame's rounded up to 16 columns and 2 rows, padded as the
// stand-in host pads its images, filtered against the previous and the next frame (the one neighbour
// standing in for both at either end of the clip, the frame itself for a clip of one frame), and only
// the samples whose y the filter changed converted back. So the luma comes out as `veltrane` writes
// it, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vsplugin {

// The luma plane of one frame as it lies in memory: samples of one byte, or of two in the machine's
// order (little-endian here, as in YUV4MPEG2), rows `stride` bytes apart.
struct LumaView {
  const uint8_t* samples = nullptr;
  ptrdiff_t stride = 0;
  bool full_range = false;  // the frame says its samples span the whole range (_ColorRange)
};

struct FrameShape {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bit_depth = 8;  // 8..16
};

// The thresholds' range and the largest cap, as the tool takes them.
constexpr int32_t THRESHOLD_MAX = 100;
constexpr int32_t DEFAULT_THRESHOLD = 50;
constexpr int32_t MAX_CHANGE_MAX = 65535;

// The kernel variant and the way its candidates are computed, chosen once per process as the tool
// chooses them by default: the processor's best variant, the eight-column engine where it runs.
struct KernelChoice {
  const char* variant;
  const char* engine;
};
KernelChoice choose_kernels_once();

// The settings of one Filter call, on frames of one shape.
class FrameFilter {
 public:
  // max_change in levels of 8-bit video, as the tool's --max-change; none for no cap.
  FrameFilter(FrameShape shape, int32_t th2d, int32_t th3d, std::optional<int32_t> max_change);

  // Writes the filtered luma of `current` into out (rows out_stride bytes apart) from the previous
  // and next frames' (null where the clip has none). Returns the samples the filter replaced, before
  // the cap. Takes this thread's work buffers the first time the thread filters; throws
  // std::bad_alloc where the heap refuses them or the planes.
  int64_t filter(const LumaView* prev, const LumaView& current, const LumaView* next, uint8_t* out,
                 ptrdiff_t out_stride) const;

 private:
  FrameShape shape_;
  int32_t th2d_;
  int32_t th3d_;
  std::optional<int32_t> max_steps_;
  struct State;
  std::shared_ptr<const State> state_;  // the scale's tables and the row layout, read by every thread
};

struct ClipMeasurement {
  double amplitude_levels = 0;     // the dots' amplitude, in levels of 8-bit video
  double still_share_percent = 0;  // the share of the samples looked at that lay in still blocks
  int32_t suggested_cap = 0;       // the max_change that suits the dots; 0 leaves the clip as it is
  int64_t frames = 0;              // frames looked at
  bool measurable = false;         // any still block found
};

// The dot meter of the tool's --measure, fed one frame at a time from the start of the clip.
class ClipMeter {
 public:
  explicit ClipMeter(FrameShape shape);
  ~ClipMeter();
  ClipMeter(const ClipMeter&) = delete;
  ClipMeter& operator=(const ClipMeter&) = delete;

  void add(const LumaView& frame);
  ClipMeasurement result() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The frames the tool measures by default, and the range it takes.
constexpr int32_t DEFAULT_MEASURED_FRAMES = 100;
constexpr int32_t MEASURED_FRAMES_MIN = 4;
constexpr int32_t MEASURED_FRAMES_MAX = 1000;

// Empty where the filter takes frames of this size; else why not, with the VapourSynth call that
// makes the clip fit (a crop that keeps most of the picture, else a resize that keeps its shape).
std::string frame_size_refusal(int32_t width, int32_t height);

}  // namespace vsplugin
