// The plug-in's functions, as VapourSynth calls them: their argument lists and their create
// functions (VSPublicFunction). Each sets the error on `out` for arguments or a clip it does not take.
#pragma once

#include "VapourSynth4.h"

namespace vsplugin {

// core.veltrane.Filter(clip, th2d=50, th3d=50, max_change=none): the filtered clip.
constexpr const char* FILTER_ARGS = "clip:vnode;th2d:int:opt;th3d:int:opt;max_change:int:opt;";
void VS_CC create_filter(const VSMap* in, VSMap* out, void* user_data, VSCore* core, const VSAPI* vsapi);

// core.veltrane.Measure(clip, frames=100): the clip, each frame carrying what its first frames measure.
constexpr const char* MEASURE_ARGS = "clip:vnode;frames:int:opt;";
void VS_CC create_measure(const VSMap* in, VSMap* out, void* user_data, VSCore* core, const VSAPI* vsapi);

// core.veltrane.Info(): {"version", "kernels", "engine"}, as the tool's --info names them: the
// plug-in's version, the kernel variant this processor runs and what computes its candidates.
constexpr const char* INFO_RETURNS = "version:data;kernels:data;engine:data;";
void VS_CC info(const VSMap* in, VSMap* out, void* user_data, VSCore* core, const VSAPI* vsapi);

}  // namespace vsplugin
