#include "tool/kernel_choice.h"

#include "simd/cpu_detect.h"
#include "tool/system/tool_error.h"
#include "tool/text/message_text.h"

namespace tool {

int32_t choose_kernels(const std::string& name) {
  int32_t requested = VARIANT_AUTOMATIC;
  if (name != "auto") {
    requested = variant_from_name(name.c_str());
    if (requested < 0) {
      throw UsageError("unknown kernel variant " + single_quoted(name) + " (choose auto, fpu, sse or 3dnow)");
    }
    if (!variant_runs_here(requested)) {
      throw UsageError(std::string("this processor cannot run the ") + variant_name(requested) + " kernels");
    }
  }
#ifdef VELTRANE_PLUGIN_IS_DLL
  const int32_t automatic = select_variant();
  if (requested != VARIANT_AUTOMATIC && requested != automatic) {
    throw UsageError(std::string("veltrane.exe cannot force the ") + variant_name(requested) +
                     " kernels: Veltrane.auf makes its own choice, " + variant_name(automatic) + " on this processor");
  }
  return automatic;
#else
  return requested == VARIANT_AUTOMATIC ? select_variant() : requested;
#endif
}

}  // namespace tool
