#include "vapoursynth/filter_adapter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "filter/column_engine.h"
#include "filter/column_filter.h"
#include "filter/work_buffers.h"
#include "host/stand_in_host.h"
#include "plugin/frame_rules.h"
#include "plugin/frame_size.h"
#include "simd/cpu_detect.h"
#include "tool/engine/tool_engine.h"
#include "tool/formats/frame_fit.h"
#include "tool/formats/frame_layout.h"
#include "tool/formats/luma_scale.h"
#include "tool/formats/yc_frame.h"
#include "tool/measure/dot_meter.h"
#include "tool/output/change_cap.h"

namespace vsplugin {
namespace {

// What computes the candidates, filled once (choose_kernels_once) before the first frame.
column_engine engine;

// The luma plane alone, one row of it at a time: the tool's frame conversions and its cap then run
// on the rows where they lie in the VapourSynth frame, whatever its stride. The range is the frame's
// own, given by the tables each conversion takes.
struct RowLayout {
  explicit RowLayout(FrameShape shape)
      : layout(tool::planar_frame_layout(shape.width, 1, tool::PlanarSampling{shape.bit_depth, 0, 0, false},
                                         tool::SampleRange::video)) {}

  const tool::FrameLayout layout;
};

struct ScaleTables {
  explicit ScaleTables(int32_t bit_depth)
      : video(bit_depth, tool::SampleRange::video), full(bit_depth, tool::SampleRange::full) {}
  const tool::SampleTables& of(const LumaView& frame) const { return frame.full_range ? full : video; }

  const tool::SampleTables video;
  const tool::SampleTables full;
};

// The y of every sample of the frame, width x height of them in rows of `pitch`.
void frame_luma(const RowLayout& rows, const ScaleTables& tables, FrameShape shape, const LumaView& frame,
                int16_t* luma, int32_t pitch) {
  for (int32_t r = 0; r < shape.height; ++r) {
    tool::frame_to_luma(rows.layout, tables.of(frame), frame.samples + r * frame.stride, luma + int64_t{r} * pitch,
                        pitch);
  }
}

// What each VapourSynth worker thread that filters keeps from frame to frame: the filter's work
// buffers (its state is per thread in this build), its column context and the planes of the frame it
// filters. Taken the first time the thread filters, given back when the thread ends.
struct ThreadScratch {
  bool has_work_buffers = false;
  std::unique_ptr<column_context> context;
  std::vector<int16_t> planes;
  std::vector<uint8_t> row;

  ~ThreadScratch() {
    if (has_work_buffers) work_buffers_release();
  }
};
thread_local ThreadScratch scratch;

ThreadScratch& this_thread_scratch() {
  if (!scratch.has_work_buffers) {
    scratch.context = std::make_unique<column_context>();
    if (!work_buffers_allocate()) throw std::bad_alloc();
    scratch.has_work_buffers = true;
  }
  return scratch;
}

}  // namespace

KernelChoice choose_kernels_once() {
  static const KernelChoice choice = [] {
    // As the tool's plane path chooses by default: the processor's variant, and the eight-column
    // AVX2 cleaner, which gives the SSE variant's bits, wherever it runs.
    const int32_t variant = select_variant();
    const bool avx2 = variant == VARIANT_SSE && tool::avx2_refusal() == nullptr;
    engine = tool::fill_column_engine(variant, avx2);
    return KernelChoice{variant_name(variant), avx2 ? "avx2" : variant_name(variant)};
  }();
  return choice;
}

struct FrameFilter::State {
  explicit State(FrameShape shape) : rows(shape), tables(shape.bit_depth) {}
  RowLayout rows;
  ScaleTables tables;
};

FrameFilter::FrameFilter(FrameShape shape, int32_t th2d, int32_t th3d, std::optional<int32_t> max_change)
    : shape_(shape), th2d_(th2d), th3d_(th3d), state_(std::make_shared<const State>(shape)) {
  if (max_change) max_steps_ = tool::cap_steps(state_->rows.layout, *max_change);
}

int64_t FrameFilter::filter(const LumaView* prev, const LumaView& current, const LumaView* next, uint8_t* out,
                            ptrdiff_t out_stride) const {
  ThreadScratch& s = this_thread_scratch();
  const int32_t area_w = rounded_frame_w(shape_.width);
  const int32_t area_h = rounded_frame_h(shape_.height);
  const size_t plane = size_t(area_w) * size_t(area_h);
  s.planes.resize(4 * plane);
  int16_t* const current_y = s.planes.data();
  int16_t* const filtered_y = current_y + plane;

  // Each frame converted once: at either end of the clip one neighbour stands in for both.
  const Neighbours<LumaView> neighbours = neighbours_of(prev, next, &current);
  const auto plane_of = [&](const LumaView* frame, int16_t* luma) -> const int16_t* {
    frame_luma(state_->rows, state_->tables, shape_, *frame, luma, area_w);
    host::pad_area(luma, area_w, area_h, shape_.width, shape_.height);
    return luma;
  };
  plane_of(&current, current_y);
  const int16_t* prev_y = neighbours.prev == &current ? current_y : plane_of(neighbours.prev, filtered_y + plane);
  const int16_t* next_y = neighbours.next == neighbours.prev ? prev_y
                          : neighbours.next == &current      ? current_y
                                                             : plane_of(neighbours.next, filtered_y + 2 * plane);

  set_suppression_limits();
  const luma_planes planes{current_y, prev_y, next_y, filtered_y, area_w, area_w, area_h};
  column_filter_planes(engine, *s.context, planes, static_cast<int16_t>(th2d_), static_cast<int16_t>(th3d_), 0, area_w);

  int64_t replaced = 0;
  const tool::FrameLayout& row_layout = state_->rows.layout;
  for (int32_t r = 0; r < shape_.height; ++r) {
    const uint8_t* input = current.samples + r * current.stride;
    const int64_t at = int64_t{r} * area_w;
    const tool::LumaPlanes row_luma{current_y + at, filtered_y + at, shape_.width, 1, area_w};
    replaced += tool::luma_to_frame(row_layout, state_->tables.of(current), input, row_luma, s.row);
    if (max_steps_) tool::cap_luma_changes(row_layout, input, s.row.data(), *max_steps_);
    std::memcpy(out + r * out_stride, s.row.data(), s.row.size());
  }
  return replaced;
}

struct ClipMeter::State {
  explicit State(FrameShape shape)
      : shape(shape),
        rows(shape),
        tables(shape.bit_depth),
        meter(shape.width, shape.height),
        luma(size_t(shape.width) * size_t(shape.height)) {}
  FrameShape shape;
  RowLayout rows;
  ScaleTables tables;
  tool::DotMeter meter;
  std::vector<int16_t> luma;
};

ClipMeter::ClipMeter(FrameShape shape) : state_(std::make_unique<State>(shape)) {}

ClipMeter::~ClipMeter() = default;

void ClipMeter::add(const LumaView& frame) {
  State& s = *state_;
  frame_luma(s.rows, s.tables, s.shape, frame, s.luma.data(), s.shape.width);
  s.meter.add_editor_frame(s.luma.data(), s.shape.width);
}

ClipMeasurement ClipMeter::result() const {
  const tool::DotMeasurement m = state_->meter.result();
  ClipMeasurement result;
  result.amplitude_levels = m.amplitude_hundredths / 100.0;
  result.still_share_percent = m.still_share_basis_points / 100.0;
  // In whole levels, rounded, as --measure suggests it; 0 leaves the clip as it is.
  result.suggested_cap = m.cap_hundredths == 0 ? 0 : std::max(1, (m.cap_hundredths + 50) / 100);
  result.frames = m.frames;
  result.measurable = m.measurable();
  return result;
}

std::string frame_size_refusal(int32_t width, int32_t height) {
  if (tool::frame_size_problem(width, height).empty()) return {};
  const std::string problem = "the clip is " + std::to_string(width) + "x" + std::to_string(height) +
                              ": the filter handles frames up to " + std::to_string(tool::MAX_FRAME_WIDTH) + "x" +
                              std::to_string(tool::MAX_FRAME_HEIGHT);
  const std::string fit = tool::ffmpeg_fit_filter(width, height);
  int crop_w, crop_h, left, top, scale_w, scale_h;
  if (std::sscanf(fit.c_str(), "crop=%d:%d:%d:%d", &crop_w, &crop_h, &left, &top) == 4) {
    return problem + " (crop it first: core.std.CropAbs(clip, " + std::to_string(crop_w) + ", " +
           std::to_string(crop_h) + ", left=" + std::to_string(left) + ", top=" + std::to_string(top) + "))";
  }
  if (std::sscanf(fit.c_str(), "scale=%d:%d", &scale_w, &scale_h) == 2) {
    return problem + " (scale it first: core.resize.Bicubic(clip, " + std::to_string(scale_w) + ", " +
           std::to_string(scale_h) + "))";
  }
  return problem;
}

}  // namespace vsplugin
