// Whether this processor and its operating system run the eight-column AVX2 cleaner's code. Compiled
// for the baseline processor, so that the question can be asked anywhere.
#pragma once

#include <cstdint>

#include "simd/cpu_probe.h"

// The extended control register XCR0 (XGETBV with ECX = 0): which register states the operating
// system saves and restores across a switch of threads.
using xcr0_reader = uint64_t (*)();

// AVX2 runs where the processor reports AVX2 (CPUID leaf 7, EBX bit 5) and AVX (leaf 1, ECX bit 28),
// and the operating system has enabled XGETBV (leaf 1, ECX bit 27, OSXSAVE) and saves both the XMM
// and the YMM state (XCR0 bits 1 and 2). Without the operating system's part, the processor may have
// AVX2 and still fault on it, or a thread switch may lose the upper halves of the registers.
// xcr0 is read only once OSXSAVE is known to be set: XGETBV itself faults without it.
bool avx2_runs_using(const cpu_probe& probe, xcr0_reader xcr0);

// This processor, this operating system; asked once and remembered.
bool avx2_runs_here();
