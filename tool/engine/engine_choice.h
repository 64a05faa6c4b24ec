// --engine: how the threaded run computes the SSE kernels' candidates, chosen once at start.
//
// The eight-column engine (column_engine.h) gives the bits of the SSE kernels for eight columns at
// once, so it is no kernel variant of its own: the output is the same either way. It runs where the
// build carries it, the processor and the system run AVX2, the kernels are the SSE ones, and the run
// filters on planes (more than one thread; one thread runs the plug-in itself, with its own kernels).
#pragma once

#include <cstdint>
#include <string>

namespace tool {

// For the request ("auto", "avx2" or "sse"), the variant the run uses and whether the run is the
// threaded one (the program's runs on more than one thread); installs the engine as the column
// filter's block cleaner for the planes where it runs, the kernel table's cleaner elsewhere. Throws
// UsageError for an unknown name, and for "avx2" where the engine cannot run: a request is never
// silently ignored. Returns what computes the candidates then: "avx2" (the engine), "sse" (the SSE
// kernels, a column at a time), or "none" where the kernels are not the SSE ones.
const char* choose_engine(const std::string& name, int32_t variant, bool threaded_run);

}  // namespace tool
