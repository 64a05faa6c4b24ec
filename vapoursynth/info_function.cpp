// core.veltrane.Info: what the plug-in runs on this machine, in the words of the tool's --info.
#include "vapoursynth/filter_adapter.h"
#include "vapoursynth/functions.h"

namespace vsplugin {

void VS_CC info(const VSMap*, VSMap* out, void*, VSCore*, const VSAPI* vsapi) {
  const KernelChoice choice = choose_kernels_once();
  vsapi->mapSetData(out, "version", VELTRANE_VERSION, -1, dtUtf8, maReplace);
  vsapi->mapSetData(out, "kernels", choice.variant, -1, dtUtf8, maReplace);
  vsapi->mapSetData(out, "engine", choice.engine, -1, dtUtf8, maReplace);
}

}  // namespace vsplugin
