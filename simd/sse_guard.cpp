// The operating system's part of the SSE question. A processor may report SSE while the operating
// system has not enabled it (it would not save the XMM registers on a task switch); then every SSE
// instruction raises an invalid-opcode fault. So one harmless SSE instruction runs under a guard
// that turns any fault into "no".
#include <cstdint>

#include "simd/cpu_detect.h"
#include "simd/sse_guard.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <setjmp.h>
#include <signal.h>
#endif

// The guarded instructions are tiny functions of their own, so that a fault is known by its
// address and is always the probe's first instruction. This file is built without SSE code
// generation; the assembler takes xorps regardless. xmm0 is a scratch register in every calling
// convention, and xorps reads or writes no control or status register.
extern "C" void xorps_probe() __asm__("veltrane_xorps_probe");
extern "C" void ud2_probe() __asm__("veltrane_ud2_probe");

#if defined(__ELF__)
#define VELTRANE_PROBE_TYPE(name) ".type " name ", @function\n"
#else
#define VELTRANE_PROBE_TYPE(name)
#endif

__asm__(".text\n"
        ".globl veltrane_xorps_probe\n" VELTRANE_PROBE_TYPE("veltrane_xorps_probe")
        "veltrane_xorps_probe:\n"
        "  xorps %xmm0, %xmm0\n"
        "  ret\n"
        ".globl veltrane_ud2_probe\n" VELTRANE_PROBE_TYPE("veltrane_ud2_probe")
        "veltrane_ud2_probe:\n"
        "  ud2\n"
        "  ret\n");

namespace {

#if defined(_WIN32)

// A vectored handler rather than a frame-based one: GCC has no __try. Vectored handlers serve the
// whole process, so while this one is in place it sees every exception of every thread; it takes
// only the probe's own fault, raised by the probe's instruction on the thread that runs it, whatever
// its code (0xC000001D, illegal instruction, where SSE is not enabled). Anything else, another
// thread's fault or one raised elsewhere, goes on to the handlers that were there before. Execution
// resumes as if the probe had returned, from the full context Windows saved, so the floating-point
// state is the one the probe was called with.
const void* volatile guarded_probe = nullptr;
volatile DWORD probing_thread = 0;
volatile bool probe_faulted = false;

bool is_probe_fault(const EXCEPTION_RECORD* record) {
  return record->ExceptionAddress == guarded_probe && GetCurrentThreadId() == probing_thread;
}

LONG CALLBACK resume_after_probe(EXCEPTION_POINTERS* exception) {
  if (!is_probe_fault(exception->ExceptionRecord)) return EXCEPTION_CONTINUE_SEARCH;
  CONTEXT* context = exception->ContextRecord;
#if defined(_M_X64) || defined(__x86_64__)
  context->Rip = *reinterpret_cast<const DWORD64*>(context->Rsp);
  context->Rsp += sizeof(DWORD64);
#else
  context->Eip = *reinterpret_cast<const DWORD*>(context->Esp);
  context->Esp += sizeof(DWORD);
#endif
  probe_faulted = true;
  return EXCEPTION_CONTINUE_EXECUTION;
}

bool probe_completes(void (*probe)()) {
  guarded_probe = reinterpret_cast<const void*>(probe);
  probing_thread = GetCurrentThreadId();
  probe_faulted = false;
  void* handler = AddVectoredExceptionHandler(1, resume_after_probe);
  if (handler == nullptr) return false;  // unguarded, the probe could end the program
  probe();
  RemoveVectoredExceptionHandler(handler);
  guarded_probe = nullptr;
  probing_thread = 0;
  return !probe_faulted;
}

#else

// The fault arrives as SIGILL; the handler jumps back into probe_completes. The signal mask saved by
// sigsetjmp is restored by the jump, so SIGILL is not left blocked. Linux gives a signal handler a
// fresh floating-point state and the jump never returns to the saved one, so the x87 control word
// (its precision setting) is put back by hand. MXCSR needs nothing: where xorps faults, SSE state is
// not in use. The handler is process-wide for the time of the probe: the selection runs on one thread.
sigjmp_buf probe_fault_return;

void return_from_probe_fault(int) { siglongjmp(probe_fault_return, 1); }

uint16_t x87_control_word() {
  uint16_t control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return control;
}

void set_x87_control_word(uint16_t control) { __asm__ volatile("fldcw %0" : : "m"(control)); }

bool probe_completes(void (*probe)()) {
  struct sigaction guard = {};
  struct sigaction previous;
  guard.sa_handler = return_from_probe_fault;
  sigemptyset(&guard.sa_mask);
  const uint16_t control = x87_control_word();
  if (sigaction(SIGILL, &guard, &previous) != 0) return false;  // unguarded, the probe could end the program
  volatile bool completed = false;
  if (sigsetjmp(probe_fault_return, 1) == 0) {
    probe();
    completed = true;
  } else {
    set_x87_control_word(control);
  }
  sigaction(SIGILL, &previous, nullptr);
  return completed;
}

#endif

}  // namespace

bool os_supports_sse() { return probe_completes(xorps_probe); }

bool guarded_ud2_completes() { return probe_completes(ud2_probe); }

bool guarded_probe_completes(void (*probe)()) { return probe_completes(probe); }
