/*
 * Maps float arrays between two inaccessible pages and turns a fault into a report that ends the
 * program. A GuardedArray fills its data pages with a canary, closes the page on either side and
 * enters itself in live_arrays. The fault handler walks that table, asks locate() which element
 * the address falls on, and adds the text left by the current FaultContext and the seed text from
 * install_fault_reporter. While the data pages are writable, a write that misses the array but
 * stays inside them raises no fault; untouched_outside() finds it by the lost canary.
 */
#include "tests/kernels/guarded_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace checker {

namespace {

constexpr uint32_t CANARY_BITS = 0x7fc0dead;  // a quiet NaN no kernel computes

// Asked once, before any fault can happen, so that the fault handler only reads it.
size_t page_size() {
  static const size_t size = [] {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<size_t>(info.dwPageSize);
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
  }();
  return size;
}

char* map_pages(size_t bytes) {
#if defined(_WIN32)
  return static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, not as null; translating it lets the constructor test for
  // null on both platforms.
  return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
#endif
}

void unmap_pages(char* base, size_t bytes) {
#if defined(_WIN32)
  (void)bytes;
  // MEM_RELEASE requires a size of 0 and the address VirtualAlloc returned; it frees the whole
  // reservation.
  VirtualFree(base, 0, MEM_RELEASE);
#else
  munmap(base, bytes);
#endif
}

enum class Access { none, read, read_write };

bool protect(char* begin, size_t bytes, Access access) {
#if defined(_WIN32)
  const DWORD mode = access == Access::none ? PAGE_NOACCESS : access == Access::read ? PAGE_READONLY : PAGE_READWRITE;
  // VirtualProtect fails unless it is given somewhere to store the former protection.
  DWORD old;
  return VirtualProtect(begin, bytes, mode, &old) != 0;
#else
  const int mode = access == Access::none ? PROT_NONE : access == Access::read ? PROT_READ : PROT_READ | PROT_WRITE;
  return mprotect(begin, bytes, mode) == 0;
#endif
}

// The arrays alive now, for the fault report; written only outside a kernel call.
constexpr int MAX_LIVE_ARRAYS = 32;
// A null slot is free: the constructor takes the first one and the destructor clears it. An array
// that finds no free slot is still guarded, but the report cannot name it.
const GuardedArray* live_arrays[MAX_LIVE_ARRAYS];

// The report is assembled from these in the fault handler, which may call nothing that allocates.
char context_text[768];
char seed_text[32];

void write_text(const char* text) {
#if defined(_WIN32)
  std::fputs(text, stderr);
#else
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
#endif
}

// Formats by hand to stay clear of printf in the handler. Digits come out lowest first and are
// then reversed: -12 gives '2', '1' and is written as "-12".
void write_number(long value) {
  char digits[24];
  int n = 0;
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also works for the smallest long, whose magnitude does not fit
  // in a long.
  unsigned long magnitude = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  char text[26];
  int t = 0;
  if (negative) text[t++] = '-';
  while (n > 0) text[t++] = digits[--n];
  text[t] = '\0';
  write_text(text);
}

void report_fault(const char* what, uintptr_t address, bool has_address) {
  write_text("\nFAULT: ");
  write_text(what);
  bool located = false;
  if (has_address) {
    for (const GuardedArray* array : live_arrays) {
      long element = 0;
      bool in_guard = false;
      if (array == nullptr || !array->locate(address, &element, &in_guard)) continue;
      // The data pages of a read-only array can still be read, so a fault there must be a write.
      // In a guard page, or in an array not set read-only, the kind of access is not known.
      write_text(in_guard || !array->read_only() ? " at " : " writing ");
      write_text(array->name());
      write_text("[");
      write_number(element);
      write_text("]");
      if (in_guard) {
        write_text(element < 0 ? ", in the guard page before its first element"
                               : ", in the guard page after its last element");
      } else {
        if (element < 0 || element >= static_cast<long>(array->size())) write_text(", outside the array");
        if (array->read_only()) write_text(", an input the kernel may only read");
      }
      located = true;
      break;
    }
  }
  if (!located && has_address) write_text(" at an address outside every array");
  write_text("\n  during: ");
  write_text(context_text[0] != '\0' ? context_text : "a call the checker does not name");
  write_text("\n  seed ");
  write_text(seed_text);
  write_text(" (run again with --seed ");
  write_text(seed_text);
  write_text(")\n");
}

#if defined(_WIN32)

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
    // For an access violation the second parameter is the address that was touched; the first
    // tells the kind of access.
    report_fault("memory access", static_cast<uintptr_t>(record->ExceptionInformation[1]), true);
  } else if (record->ExceptionCode == EXCEPTION_ILLEGAL_INSTRUCTION) {
    report_fault("illegal instruction", 0, false);
  } else {
    report_fault("exception", 0, false);
  }
  std::fflush(stderr);
  // Ends the process at once with a failing exit code, without running destructors or exit
  // handlers on a state the fault may have damaged.
  TerminateProcess(GetCurrentProcess(), 1);
  return EXCEPTION_EXECUTE_HANDLER;
}

#else

// The address counts only for SIGSEGV and SIGBUS; for the other two signals si_addr points at the
// instruction, not at data. _exit may be called in a signal handler, whereas exit may not.
void on_signal(int signal_number, siginfo_t* info, void*) {
  const bool memory = signal_number == SIGSEGV || signal_number == SIGBUS;
  report_fault(memory ? "memory access"
               : signal_number == SIGILL ? "illegal instruction"
                                         : "arithmetic fault",
               reinterpret_cast<uintptr_t>(info->si_addr), memory);
  _exit(1);
}

#endif

}  // namespace

std::string placement_name(Placement placement) {
  std::string name = placement.at_start ? "after a guard page" : "before a guard page";
  if (placement.gap != 0) name += ", " + std::to_string(placement.gap) + " floats off it";
  return name;
}

GuardedArray::GuardedArray(const char* name, uint32_t count, Placement placement) : name_(name), count_(count) {
  const size_t page = page_size();
  const size_t bytes = (static_cast<size_t>(count) + placement.gap) * sizeof(float);
  // Rounds up to whole pages, since protection works by the page: with pages of 4096 bytes, 1024
  // floats and a gap of 1 need 4100 bytes and get 8192. An empty array without a gap still gets
  // one page, so that the guards have something between them.
  data_bytes_ = (bytes + page - 1) / page * page;
  if (data_bytes_ == 0) data_bytes_ = page;
  base_ = map_pages(data_bytes_ + 2 * page);
  if (base_ == nullptr) {
    std::fprintf(stderr, "cannot map %zu bytes for %s\n", data_bytes_ + 2 * page, name);
    std::abort();
  }
  char* first_data = base_ + page;
  float* canaries = reinterpret_cast<float*>(first_data);
  // Must come before any protection is set and before the caller stores its values, as it covers
  // the array's own elements too.
  for (size_t i = 0; i < data_bytes_ / sizeof(float); ++i) std::memcpy(&canaries[i], &CANARY_BITS, sizeof(float));
  if (!protect(base_, page, Access::none) || !protect(first_data + data_bytes_, page, Access::none)) {
    std::fprintf(stderr, "cannot protect the guard pages of %s\n", name);
    std::abort();
  }
  // At the end, the gap lies between the last element and the guard: 5 floats with a gap of 1 in a
  // 4096-byte page start at byte 4072 and end at 4092.
  data_ = placement.at_start ? canaries + placement.gap
                             : reinterpret_cast<float*>(first_data + data_bytes_) - placement.gap - count;
  for (const GuardedArray*& slot : live_arrays) {
    if (slot == nullptr) {
      slot = this;
      break;
    }
  }
}

GuardedArray::~GuardedArray() {
  for (const GuardedArray*& slot : live_arrays) {
    if (slot == this) slot = nullptr;
  }
  unmap_pages(base_, data_bytes_ + 2 * page_size());
}

void GuardedArray::set_read_only(bool read_only) {
  if (!protect(base_ + page_size(), data_bytes_, read_only ? Access::read : Access::read_write)) {
    std::fprintf(stderr, "cannot change the protection of %s\n", name_);
    std::abort();
  }
  read_only_ = read_only;
}

::testing::AssertionResult GuardedArray::untouched_outside() const {
  const float* first = reinterpret_cast<const float*>(base_ + page_size());
  const float* end = first + data_bytes_ / sizeof(float);
  for (const float* p = first; p < end; ++p) {
    if (p >= data_ && p < data_ + count_) continue;
    uint32_t bits;
    std::memcpy(&bits, p, sizeof bits);
    // Compared as bits because the canary is a NaN, which is unequal even to itself as a float.
    if (bits != CANARY_BITS) {
      return ::testing::AssertionFailure() << name_ << "[" << (p - data_) << "] was written, outside the array";
    }
  }
  return ::testing::AssertionSuccess();
}

bool GuardedArray::locate(uintptr_t address, long* element, bool* in_guard) const {
  const uintptr_t page = page_size();
  const uintptr_t begin = reinterpret_cast<uintptr_t>(base_);
  const uintptr_t end = begin + data_bytes_ + 2 * page;
  if (address < begin || address >= end) return false;
  // Signed, since an address may lie before the first element. The division below rounds down:
  // offsets -1 to -4 all give element -1, where plain division would turn -1 into element 0.
  const intptr_t offset = static_cast<intptr_t>(address) - static_cast<intptr_t>(reinterpret_cast<uintptr_t>(data_));
  *element = static_cast<long>(offset >= 0 ? offset / 4 : (offset - 3) / 4);
  *in_guard = address < begin + page || address >= end - page;
  return true;
}

FaultContext::FaultContext(const std::string& text) {
  // Copied into the fixed buffer, and cut off if too long, so that the handler needs neither the
  // string nor the heap.
  std::snprintf(context_text, sizeof context_text, "%s", text.c_str());
}

FaultContext::~FaultContext() { context_text[0] = '\0'; }

void install_fault_reporter(uint64_t seed) {
  std::snprintf(seed_text, sizeof seed_text, "%llu", static_cast<unsigned long long>(seed));
#if defined(_WIN32)
  SetUnhandledExceptionFilter(on_unhandled_exception);
#else
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = on_signal;
  // SA_SIGINFO selects the three-argument handler, which receives the faulting address.
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(signal_number, &action, nullptr);
#endif
}

}  // namespace checker
