// core.veltrane.Filter: every frame through the filter, against the frames before and after it.
//
// Frame n is made from input frames n-1, n and n+1 alone (clamped at the ends of the clip), with
// nothing kept from one frame to the next, so it is fmParallel: VapourSynth may ask for the frames in
// any order and on any number of threads, and every frame comes out the same.
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "vapoursynth/clip_format.h"
#include "vapoursynth/filter_adapter.h"
#include "vapoursynth/functions.h"

namespace vsplugin {
namespace {

struct FilterNode {
  VSNode* clip;
  VSVideoInfo vi;
  FrameFilter filter;
};

const char* const ERROR_PREFIX = "veltrane.Filter: ";

// The luma samples the filter replaced in the frame (before the cap), for scripts that look at
// where it works.
const char* const REPLACED_PROPERTY = "VeltraneReplaced";

const VSFrame* make_frame(const FilterNode& node, int n, VSFrameContext* context, VSCore* core, const VSAPI* vsapi) {
  const int last = node.vi.numFrames - 1;
  const VSFrame* current = vsapi->getFrameFilter(n, node.clip, context);
  const VSFrame* before = n > 0 ? vsapi->getFrameFilter(n - 1, node.clip, context) : nullptr;
  const VSFrame* after = n < last ? vsapi->getFrameFilter(n + 1, node.clip, context) : nullptr;

  // Chroma and every property as they came: the planes are shared with the input frame, not copied.
  VSFrame* out;
  if (node.vi.format.colorFamily == cfGray) {
    out = vsapi->newVideoFrame(&node.vi.format, node.vi.width, node.vi.height, current, core);
  } else {
    const VSFrame* sources[3] = {nullptr, current, current};
    const int planes[3] = {0, 1, 2};
    out = vsapi->newVideoFrame2(&node.vi.format, node.vi.width, node.vi.height, sources, planes, current, core);
  }

  std::string problem;
  try {
    const LumaView luma = frame_luma(current, vsapi);
    const LumaView before_luma = before ? frame_luma(before, vsapi) : LumaView{};
    const LumaView after_luma = after ? frame_luma(after, vsapi) : LumaView{};
    const int64_t replaced = node.filter.filter(before ? &before_luma : nullptr, luma, after ? &after_luma : nullptr,
                                                vsapi->getWritePtr(out, 0), vsapi->getStride(out, 0));
    vsapi->mapSetInt(vsapi->getFramePropertiesRW(out), REPLACED_PROPERTY, replaced, maReplace);
  } catch (const std::bad_alloc&) {
    problem = "out of memory: no room for the filter's work buffers on this thread";
  } catch (const std::exception& e) {
    problem = e.what();
  }
  vsapi->freeFrame(current);
  vsapi->freeFrame(before);
  vsapi->freeFrame(after);
  if (!problem.empty()) {
    vsapi->freeFrame(out);
    vsapi->setFilterError((ERROR_PREFIX + problem).c_str(), context);
    return nullptr;
  }
  return out;
}

const VSFrame* VS_CC get_frame(int n, int activation, void* instance, void**, VSFrameContext* context, VSCore* core,
                               const VSAPI* vsapi) {
  const FilterNode& node = *static_cast<const FilterNode*>(instance);
  if (activation == arInitial) {
    if (n > 0) vsapi->requestFrameFilter(n - 1, node.clip, context);
    vsapi->requestFrameFilter(n, node.clip, context);
    if (n < node.vi.numFrames - 1) vsapi->requestFrameFilter(n + 1, node.clip, context);
    return nullptr;
  }
  if (activation != arAllFramesReady) return nullptr;
  return make_frame(node, n, context, core, vsapi);
}

void VS_CC free_node(void* instance, VSCore*, const VSAPI* vsapi) {
  FilterNode* node = static_cast<FilterNode*>(instance);
  vsapi->freeNode(node->clip);
  delete node;
}

// An integer argument; none where the call does not give it.
std::optional<int64_t> int_argument(const VSMap* in, const char* name, const VSAPI* vsapi) {
  int missing = 0;
  const int64_t value = vsapi->mapGetInt(in, name, 0, &missing);
  if (missing) return std::nullopt;
  return value;
}

std::string range_problem(const char* name, int64_t value, int64_t last, const char* unit) {
  return std::string(name) + " takes a whole number" + unit + " from 0 to " + std::to_string(last) + ", not " +
         std::to_string(value);
}

}  // namespace

void VS_CC create_filter(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi) {
  VSNode* clip = vsapi->mapGetNode(in, "clip", 0, nullptr);
  const VSVideoInfo vi = *vsapi->getVideoInfo(clip);
  std::string problem = clip_refusal(vi, vsapi, core);

  int32_t thresholds[2] = {DEFAULT_THRESHOLD, DEFAULT_THRESHOLD};
  const char* const threshold_names[2] = {"th2d", "th3d"};
  for (int i = 0; i < 2 && problem.empty(); ++i) {
    if (const std::optional<int64_t> value = int_argument(in, threshold_names[i], vsapi)) {
      if (*value < 0 || *value > THRESHOLD_MAX) {
        problem = range_problem(threshold_names[i], *value, THRESHOLD_MAX, "");
      } else {
        thresholds[i] = static_cast<int32_t>(*value);
      }
    }
  }
  std::optional<int32_t> max_change;
  if (problem.empty()) {
    if (const std::optional<int64_t> value = int_argument(in, "max_change", vsapi)) {
      if (*value < 0 || *value > MAX_CHANGE_MAX) {
        problem = range_problem("max_change", *value, MAX_CHANGE_MAX, " of levels (of 8-bit video)");
      } else {
        max_change = static_cast<int32_t>(*value);
      }
    }
  }
  if (!problem.empty()) {
    vsapi->freeNode(clip);
    vsapi->mapSetError(out, (ERROR_PREFIX + problem).c_str());
    return;
  }

  choose_kernels_once();
  FilterNode* node;
  try {
    node = new FilterNode{clip, vi, FrameFilter(clip_shape(vi), thresholds[0], thresholds[1], max_change)};
  } catch (const std::bad_alloc&) {
    vsapi->freeNode(clip);
    vsapi->mapSetError(out, (std::string(ERROR_PREFIX) + "out of memory").c_str());
    return;
  }
  const VSFilterDependency dependencies[] = {{clip, rpGeneral}};
  vsapi->createVideoFilter(out, "Filter", &node->vi, get_frame, free_node, fmParallel, dependencies, 1, node, core);
}

}  // namespace vsplugin
