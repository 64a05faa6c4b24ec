// The plug-in's entry point: VapourSynth loads libveltrane.so and calls VapourSynthPluginInit2, the
// one symbol it exports, which names the namespace `veltrane` and its functions.
#include "VapourSynth4.h"
#include "vapoursynth/functions.h"

VS_EXTERNAL_API(void) VapourSynthPluginInit2(VSPlugin* plugin, const VSPLUGINAPI* vspapi) {
  vspapi->configPlugin("org.veltrane.dotcrawl", "veltrane", "Veltrane: dot crawl removal from the luma",
                       VS_MAKE_VERSION(VELTRANE_VERSION_MAJOR, VELTRANE_VERSION_MINOR), VAPOURSYNTH_API_VERSION, 0,
                       plugin);
  vspapi->registerFunction("Filter", vsplugin::FILTER_ARGS, "clip:vnode;", vsplugin::create_filter, nullptr, plugin);
  vspapi->registerFunction("Measure", vsplugin::MEASURE_ARGS, "clip:vnode;", vsplugin::create_measure, nullptr, plugin);
  vspapi->registerFunction("Info", "", vsplugin::INFO_RETURNS, vsplugin::info, nullptr, plugin);
}
