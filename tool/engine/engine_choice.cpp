/*
 * Checks the requested engine name, asks engine_refusal whether the AVX2 engine can run, and
 * points the shared plane_block_cleaner at the matching cleaner. The returned label names what was
 * installed, so it holds only until the pointer is set again.
 */
#include "tool/engine/engine_choice.h"

#include "filter/column_filter.h"
#include "filter/kernels.h"
#include "tool/system/tool_error.h"
#include "tool/text/message_text.h"
#ifdef VELTRANE_HAVE_AVX2_ENGINE
#include "tool/engine/avx2_support.h"
#include "tool/engine/column_engine.h"
#endif

namespace tool {
namespace {

// Why the engine cannot run here; null where it can.
const char* engine_refusal(int32_t variant, bool threaded_run) {
#ifdef VELTRANE_HAVE_AVX2_ENGINE
  // The first failing test gives the message: without AVX2, the processor is named even if the
  // variant is wrong too.
  if (!avx2_runs_here()) return "this processor or its operating system does not run AVX2";
  if (variant != VARIANT_SSE) return "the AVX2 engine computes the SSE kernels' results: it needs --kernels sse";
  if (!threaded_run) return "the AVX2 engine runs in the threaded run: --threads 1 runs the plug-in itself";
  return nullptr;
#else
  (void)variant;
  (void)threaded_run;
  return "this build of veltrane has no AVX2 engine";
#endif
}

}  // namespace

const char* choose_engine(const std::string& name, int32_t variant, bool threaded_run) {
  if (name != "auto" && name != "avx2" && name != "sse") {
    throw UsageError("unknown engine " + single_quoted(name) + " (choose auto, avx2 or sse)");
  }
  const char* refusal = engine_refusal(variant, threaded_run);
  // Only an explicit avx2 turns a refusal into an error, before the pointer is touched; auto falls
  // back below.
  if (name == "avx2" && refusal != nullptr) throw UsageError(refusal);
  // A request for sse under another variant is accepted and returns "none".
  const char* const plain = variant == VARIANT_SSE ? "sse" : "none";
  if (name == "sse" || refusal != nullptr) {
    plane_block_cleaner = clean_block_columns;
    return plain;
  }
#ifdef VELTRANE_HAVE_AVX2_ENGINE
  plane_block_cleaner = clean_block_avx2;
  return "avx2";
#else
  return plain;
#endif
}

}  // namespace tool
