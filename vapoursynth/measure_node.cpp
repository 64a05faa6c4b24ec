// core.veltrane.Measure: how strong the clip's dot crawl is, measured as the tool's --measure does
// on the clip's first frames, and the max_change that suits it.
//
// The figures belong to the clip, not to a frame, so they are measured once, when the function is
// called (reading the first frames then), and every frame of the clip it returns carries them as
// properties; the frames themselves pass through untouched:
//   VeltraneDotAmplitude   float, the dots' amplitude in levels of 8-bit video (0 when none measured)
//   VeltraneStillShare     float, the percentage of the samples looked at that held still and were used
//   VeltraneSuggestedCap   int, the cap for Filter's max_change; 0: no dots worth filtering
//   VeltraneMeasuredFrames int, the frames looked at
#include <new>
#include <string>

#include "vapoursynth/clip_format.h"
#include "vapoursynth/filter_adapter.h"
#include "vapoursynth/functions.h"

namespace vsplugin {
namespace {

const char* const ERROR_PREFIX = "veltrane.Measure: ";

struct MeasureNode {
  VSNode* clip;
  ClipMeasurement measurement;
};

const VSFrame* VS_CC get_frame(int n, int activation, void* instance, void**, VSFrameContext* context, VSCore* core,
                               const VSAPI* vsapi) {
  const MeasureNode& node = *static_cast<const MeasureNode*>(instance);
  if (activation == arInitial) {
    vsapi->requestFrameFilter(n, node.clip, context);
    return nullptr;
  }
  if (activation != arAllFramesReady) return nullptr;
  const VSFrame* input = vsapi->getFrameFilter(n, node.clip, context);
  VSFrame* out = vsapi->copyFrame(input, core);
  vsapi->freeFrame(input);
  VSMap* properties = vsapi->getFramePropertiesRW(out);
  const ClipMeasurement& m = node.measurement;
  vsapi->mapSetFloat(properties, "VeltraneDotAmplitude", m.amplitude_levels, maReplace);
  vsapi->mapSetFloat(properties, "VeltraneStillShare", m.still_share_percent, maReplace);
  vsapi->mapSetInt(properties, "VeltraneSuggestedCap", m.suggested_cap, maReplace);
  vsapi->mapSetInt(properties, "VeltraneMeasuredFrames", m.frames, maReplace);
  return out;
}

void VS_CC free_node(void* instance, VSCore*, const VSAPI* vsapi) {
  MeasureNode* node = static_cast<MeasureNode*>(instance);
  vsapi->freeNode(node->clip);
  delete node;
}

// The first `frames` frames of the clip through the meter; the error text where a frame cannot be had.
std::string measure(VSNode* clip, const VSVideoInfo& vi, int frames, ClipMeasurement& result, const VSAPI* vsapi) {
  ClipMeter meter(clip_shape(vi));
  for (int n = 0; n < frames && n < vi.numFrames; ++n) {
    char error[1024] = {};
    const VSFrame* frame = vsapi->getFrame(n, clip, error, sizeof error);
    if (frame == nullptr) return "frame " + std::to_string(n) + " could not be read: " + error;
    meter.add(frame_luma(frame, vsapi));
    vsapi->freeFrame(frame);
  }
  result = meter.result();
  return {};
}

}  // namespace

void VS_CC create_measure(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi) {
  VSNode* clip = vsapi->mapGetNode(in, "clip", 0, nullptr);
  const VSVideoInfo vi = *vsapi->getVideoInfo(clip);
  std::string problem = clip_refusal(vi, vsapi, core);
  int missing = 0;
  const int64_t frames = vsapi->mapGetInt(in, "frames", 0, &missing);
  const int64_t wanted = missing ? DEFAULT_MEASURED_FRAMES : frames;
  if (problem.empty() && (wanted < MEASURED_FRAMES_MIN || wanted > MEASURED_FRAMES_MAX)) {
    problem = "frames takes a whole number from " + std::to_string(MEASURED_FRAMES_MIN) + " to " +
              std::to_string(MEASURED_FRAMES_MAX) + ", not " + std::to_string(wanted);
  }
  ClipMeasurement measurement;
  if (problem.empty()) {
    try {
      problem = measure(clip, vi, static_cast<int>(wanted), measurement, vsapi);
    } catch (const std::bad_alloc&) {
      problem = "out of memory";
    }
  }
  if (!problem.empty()) {
    vsapi->freeNode(clip);
    vsapi->mapSetError(out, (ERROR_PREFIX + problem).c_str());
    return;
  }
  MeasureNode* node = new (std::nothrow) MeasureNode{clip, measurement};
  if (node == nullptr) {
    vsapi->freeNode(clip);
    vsapi->mapSetError(out, (std::string(ERROR_PREFIX) + "out of memory").c_str());
    return;
  }
  const VSFilterDependency dependencies[] = {{clip, rpStrictSpatial}};
  vsapi->createVideoFilter(out, "Measure", vsapi->getVideoInfo(clip), get_frame, free_node, fmParallel, dependencies, 1,
                           node, core);
}

}  // namespace vsplugin
