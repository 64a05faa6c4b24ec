// A heap that fails on request, preloaded into a program (LD_PRELOAD) to see what the program does when
// memory runs out at one chosen moment. The allocations are counted from the start of main, over
// every thread, so that the count of a run is the program's own and not the C runtime's start-up:
//
//   VELTRANE_FAIL_ALLOCATION=N     the N-th allocation returns null (operator new then throws
//                                  std::bad_alloc, pthread_create fails with EAGAIN), the others succeed
//   VELTRANE_FAIL_ALLOCATION=N+    the N-th and every later one return null
//   VELTRANE_ALLOCATION_REPORT=F   "failed N" is appended to file F when the N-th comes, so that a run
//                                  that never reached it can be told from one that survived it
//   VELTRANE_FAIL_BEFORE_MAIN=1    every allocation from this heap's own start up to main returns null
//                                  (the libraries loaded before it start first); "failed before main"
//                                  goes to the report at the first
//
// Every way into the heap that hands out a new block goes through here (malloc, calloc, realloc,
// the aligned ones); free is glibc's own. Nothing here allocates, and the report is written with
// plain system calls, so that a failure can be reported from any thread at any moment.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t bytes);
void* __libc_calloc(size_t count, size_t bytes);
void* __libc_realloc(void* block, size_t bytes);
void* __libc_memalign(size_t alignment, size_t bytes);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<bool> refusing_before_main{false};
std::atomic<bool> refused_before_main{false};
std::atomic<uint64_t> allocations{0};
uint64_t fail_at = 0;  // 0: none
bool fail_later_too = false;
const char* report_path = nullptr;

// Appends the line to the report file, if there is one.
void report(const char* line, size_t length) {
  if (report_path == nullptr) return;
  const int saved = errno;
  const int file = open(report_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (file != -1) {
    ssize_t ignored = write(file, line, length);
    (void)ignored;
    close(file);
  }
  errno = saved;
}

// Writes "failed N\n" to the report file.
void report_failure(uint64_t index) {
  char line[32] = "failed ";
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + index % 10);
    index /= 10;
  } while (index != 0);
  size_t length = 7;
  while (count > 0) line[length++] = digits[--count];
  line[length++] = '\n';
  report(line, length);
}

// Whether the allocation being made is to fail; counts it.
bool refuse() {
  if (refusing_before_main.load(std::memory_order_relaxed)) {
    static const char line[] = "failed before main\n";
    if (!refused_before_main.exchange(true)) report(line, sizeof line - 1);
    errno = ENOMEM;
    return true;
  }
  if (!counting.load(std::memory_order_relaxed)) return false;
  const uint64_t index = allocations.fetch_add(1) + 1;
  if (index < fail_at || fail_at == 0) return false;
  if (index > fail_at && !fail_later_too) return false;
  if (index == fail_at) report_failure(index);
  errno = ENOMEM;
  return true;
}

int (*real_main)(int, char**, char**) = nullptr;

// The refusal before main starts as soon as this library can read the environment.
__attribute__((constructor)) void start_refusing() {
  report_path = getenv("VELTRANE_ALLOCATION_REPORT");
  if (getenv("VELTRANE_FAIL_BEFORE_MAIN") != nullptr) refusing_before_main.store(true);
}

// The program's main, with the count started: the settings are read first, since reading them
// allocates nothing but the C runtime's start-up before it does.
int counted_main(int argc, char** argv, char** environment) {
  if (const char* setting = getenv("VELTRANE_FAIL_ALLOCATION")) {
    char* end = nullptr;
    fail_at = strtoull(setting, &end, 10);
    fail_later_too = end != nullptr && *end == '+';
  }
  refusing_before_main.store(false);
  counting.store(true);
  return real_main(argc, argv, environment);
}

}  // namespace

extern "C" {

void* malloc(size_t bytes) { return refuse() ? nullptr : __libc_malloc(bytes); }

void* calloc(size_t count, size_t bytes) { return refuse() ? nullptr : __libc_calloc(count, bytes); }

void* realloc(void* block, size_t bytes) {
  // realloc(block, 0) frees; anything else may need a new block.
  if (bytes != 0 && refuse()) return nullptr;
  return __libc_realloc(block, bytes);
}

void* memalign(size_t alignment, size_t bytes) { return refuse() ? nullptr : __libc_memalign(alignment, bytes); }

void* aligned_alloc(size_t alignment, size_t bytes) { return memalign(alignment, bytes); }

int posix_memalign(void** block, size_t alignment, size_t bytes) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* got = memalign(alignment, bytes);
  if (got == nullptr) return ENOMEM;
  *block = got;
  return 0;
}

void* valloc(size_t bytes) { return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), bytes); }

void* pvalloc(size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return memalign(page, (bytes + page - 1) / page * page);
}

// The C runtime calls main from here; the count starts with it.
int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtld_fini)(), void* stack_end) {
  using StartMain = int (*)(int (*)(int, char**, char**), int, char**, void (*)(), void (*)(), void (*)(), void*);
  const auto start = reinterpret_cast<StartMain>(dlsym(RTLD_NEXT, "__libc_start_main"));
  real_main = main;
  return start(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

}  // extern "C"
