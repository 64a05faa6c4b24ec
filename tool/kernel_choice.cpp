/*
 * Settles which kernel variant a run uses, whether the plug-in or the tool's own path filters, and
 * whether the AVX2 cleaner takes part. Requests that cannot be met end in a UsageError rather than
 * a fallback.
 */
#include "tool/kernel_choice.h"

#include <algorithm>
#include <cctype>

#include "filter/kernels.h"
#include "simd/cpu_detect.h"
#include "tool/engine/tool_engine.h"
#include "tool/system/tool_error.h"
#include "tool/text/message_text.h"

namespace tool {
namespace {

bool names_avx2(std::string name) {
  // The character is taken as unsigned because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name == "avx2";
}

// The variant of every name but avx2.
int32_t choose_variant(const std::string& name) {
  int32_t requested = VARIANT_AUTOMATIC;
  if (name != "auto") {
    requested = variant_from_name(name.c_str());
    if (requested < 0) {
      throw UsageError("unknown kernel variant " + single_quoted(name) + " (choose auto, fpu, sse, 3dnow or avx2)");
    }
    if (!variant_runs_here(requested)) {
      throw UsageError(std::string("this processor cannot run the ") + variant_name(requested) + " kernels");
    }
  }
#ifdef VELTRANE_PLUGIN_IS_DLL
  // The plug-in selects for itself here, so an explicit request passes only if it equals that
  // selection.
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

}  // namespace

KernelChoice choose_kernels(const std::string& name, int threads) {
  KernelChoice choice;
  if (names_avx2(name)) {
    if (const char* refusal = avx2_refusal()) throw UsageError(refusal);
    choice.variant = VARIANT_SSE;
    choice.avx2 = true;
    choice.plugin_run = false;
  } else {
    choice.variant = choose_variant(name);
    choice.plugin_run = threads <= 1;
    // Must follow the two assignments above, which it reads. "auto" with 8 threads and the SSE
    // variant takes AVX2 if the processor and system allow it; with 1 thread, or with "sse" named,
    // it stays off.
    choice.avx2 = name == "auto" && !choice.plugin_run && choice.variant == VARIANT_SSE && avx2_refusal() == nullptr;
  }
  choice.engine_name = choice.avx2 ? "avx2" : variant_name(choice.variant);
  return choice;
}

}  // namespace tool
