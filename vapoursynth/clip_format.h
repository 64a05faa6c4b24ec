// Which clips the plug-in takes: constant-format GRAY and YUV clips of integer samples, 8 to 16 bits,
// 4:2:0, 4:1:1, 4:2:2 or 4:4:4, up to the largest frame the filter handles; and the luma plane of a
// frame of such a clip as the filter reads it.
#pragma once

#include <string>

#include "VapourSynth4.h"
#include "vapoursynth/filter_adapter.h"

namespace vsplugin {

// Empty where the clip is taken; else what is wrong with it, naming its format, and how to convert it.
std::string clip_refusal(const VSVideoInfo& vi, const VSAPI* vsapi, VSCore* core);

FrameShape clip_shape(const VSVideoInfo& vi);

// The luma plane of a frame of a taken clip; full range where the frame's _ColorRange says so.
LumaView frame_luma(const VSFrame* frame, const VSAPI* vsapi);

}  // namespace vsplugin
