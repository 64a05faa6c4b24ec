// The Windows guard while a probe runs: its handler serves the whole process for that time, so a
// fault that another thread raises then, even at the probe's own instruction, and a fault that the
// probing thread raises elsewhere must go on to the handlers that were there before, and the probe's
// result must be its own. A probe of the test's own holds the window open while both happen.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "simd/sse_guard.h"

// The probe reads the gate page with its first instruction, then waits inside the window; another
// thread calling it while the gate is closed faults at the probe's own address. Outside the
// unnamed namespace, since the assembly below refers to them by name.
extern "C" void window_probe() __asm__("veltrane_test_window_probe");
extern "C" void ud2_elsewhere() __asm__("veltrane_test_ud2_elsewhere");
extern "C" void hold_probe_window() __asm__("veltrane_test_hold_probe_window");
alignas(4096) volatile int32_t gate_page[1024] __asm__("veltrane_test_gate_page");

namespace {

__asm__(
    ".text\n"
    ".globl veltrane_test_window_probe\n"
    "veltrane_test_window_probe:\n"
#if defined(__x86_64__)
    "  movl veltrane_test_gate_page(%rip), %eax\n"
    "  subq $40, %rsp\n" /* the callee's 32 bytes of home space, and the stack aligned as at a call from C */
    "  call veltrane_test_hold_probe_window\n"
    "  addq $40, %rsp\n"
#else
    "  movl veltrane_test_gate_page, %eax\n"
    "  subl $12, %esp\n" /* the stack as aligned as at a call from C */
    "  call veltrane_test_hold_probe_window\n"
    "  addl $12, %esp\n"
#endif
    "  ret\n"
    ".globl veltrane_test_ud2_elsewhere\n"
    "veltrane_test_ud2_elsewhere:\n"
    "  ud2\n"
    "  ret\n");

constexpr DWORD WAIT_LIMIT_MS = 60000;  // only so that a lost thread fails the test instead of hanging it

struct Fault {
  DWORD thread;
  DWORD code;
  const void* address;

  bool operator==(const Fault& o) const { return thread == o.thread && code == o.code && address == o.address; }
};

std::ostream& operator<<(std::ostream& os, const Fault& f) {
  return os << "thread " << f.thread << ", code 0x" << std::hex << f.code << ", at " << f.address << std::dec;
}

const void* const WINDOW_PROBE = reinterpret_cast<const void*>(window_probe);
const void* const UD2_ELSEWHERE = reinterpret_cast<const void*>(ud2_elsewhere);

// What the test's own handler saw: the faults of the two functions above, on any thread.
Fault seen[8];
volatile LONG seen_count = 0;

// Called last, after the guard's handler has declined. Takes the faults of the test's two
// functions, which then return to their callers, and leaves everything else alone.
LONG CALLBACK earlier_handler(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  if (record->ExceptionAddress != WINDOW_PROBE && record->ExceptionAddress != UD2_ELSEWHERE) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  const LONG n = InterlockedIncrement(&seen_count) - 1;
  if (n < 8) seen[n] = {GetCurrentThreadId(), record->ExceptionCode, record->ExceptionAddress};
  CONTEXT* context = exception->ContextRecord;
#if defined(_M_X64) || defined(__x86_64__)
  context->Rip = *reinterpret_cast<const DWORD64*>(context->Rsp);
  context->Rsp += sizeof(DWORD64);
#else
  context->Eip = *reinterpret_cast<const DWORD*>(context->Esp);
  context->Esp += sizeof(DWORD);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

HANDLE window_open = nullptr;
HANDLE other_done = nullptr;
DWORD other_thread = 0;
bool other_finished = false;

// Another thread's faults while the probe runs: ud2 somewhere else, then the probe's own first
// instruction on the closed gate.
DWORD WINAPI fault_in_the_window(void*) {
  if (WaitForSingleObject(window_open, WAIT_LIMIT_MS) != WAIT_OBJECT_0) return 1;
  ud2_elsewhere();
  window_probe();
  SetEvent(other_done);
  return 0;
}

}  // namespace

// On the probing thread, inside the window: the gate closed, the other thread's faults, the gate
// open again, then a fault of this thread's own outside the probe.
__attribute__((used)) void hold_probe_window() {
  DWORD protection = 0;
  VirtualProtect(const_cast<int32_t*>(gate_page), sizeof gate_page, PAGE_NOACCESS, &protection);
  SetEvent(window_open);
  other_finished = WaitForSingleObject(other_done, WAIT_LIMIT_MS) == WAIT_OBJECT_0;
  VirtualProtect(const_cast<int32_t*>(gate_page), sizeof gate_page, protection, &protection);
  ud2_elsewhere();
}

namespace {

TEST(SseGuardWindow, FaultsOfOthersGoOnToTheirHandlersAndLeaveTheProbesResult) {
  gate_page[0] = 1;
  window_open = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  other_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(window_open, nullptr);
  ASSERT_NE(other_done, nullptr);
  void* const handler = AddVectoredExceptionHandler(0, earlier_handler);
  ASSERT_NE(handler, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, fault_in_the_window, nullptr, 0, &other_thread);
  ASSERT_NE(thread, nullptr);

  const bool completed = guarded_probe_completes(window_probe);

  EXPECT_EQ(WaitForSingleObject(thread, WAIT_LIMIT_MS), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_TRUE(other_finished) << "the other thread did not get through its faults";
  EXPECT_TRUE(completed) << "the guard took a fault that was not the probe's own as the probe's";
  const DWORD self = GetCurrentThreadId();
  const std::vector<Fault> expected = {{other_thread, EXCEPTION_ILLEGAL_INSTRUCTION, UD2_ELSEWHERE},
                                       {other_thread, EXCEPTION_ACCESS_VIOLATION, WINDOW_PROBE},
                                       {self, EXCEPTION_ILLEGAL_INSTRUCTION, UD2_ELSEWHERE}};
  const std::vector<Fault> actual(seen, seen + std::min<LONG>(LONG{seen_count}, 8));
  EXPECT_EQ(actual, expected) << "the faults that reached the handler that was there before";

  // The guard still takes its own probe's fault, which the earlier handler never sees.
  seen_count = 0;
  EXPECT_FALSE(guarded_ud2_completes());
  EXPECT_EQ(seen_count, 0);

  RemoveVectoredExceptionHandler(handler);
  CloseHandle(other_done);
  CloseHandle(window_open);
}

}  // namespace
