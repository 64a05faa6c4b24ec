#include "tool/system/interruption.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tool {
namespace {

// Set by a signal handler (Linux) or the console's handler thread (Windows); a lock-free atomic is
// safe in both.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

std::atomic<bool> given_up{false};

#ifdef _WIN32

BOOL WINAPI on_console_event(DWORD event) {
  int signal = 0;
  if (event == CTRL_C_EVENT) signal = SIGINT;
  if (event == CTRL_BREAK_EVENT) signal = SIGBREAK;
  // Other events (the console closing, logoff, shutdown) and a second request go to the default
  // handler, which ends the program.
  int none = 0;
  return signal != 0 && requested.compare_exchange_strong(none, signal) ? TRUE : FALSE;
}

// Installed as the program starts, before main: until a handler of the program's own is there, a
// console's Ctrl-C goes to the system's, which ends the program without a word (and, under Wine,
// with status 0, as if it had succeeded). A request caught before a run starts ends the run before
// its first frame, and any other command as interrupted.
struct ConsoleHandlerAtStart {
  ConsoleHandlerAtStart() { SetConsoleCtrlHandler(on_console_event, TRUE); }
} const console_handler_at_start __attribute__((init_priority(101)));

#else

// The stop requests caught, set before any handler is installed.
constexpr int MOST_CAUGHT = 3;
int caught[MOST_CAUGHT];
int caught_count = 0;

void take_default_action(int signal) {
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
}

// The first request is kept, and every stop request, of any kind, takes its default action from
// then on, so that a second one ends the program even while it waits. A second one that comes
// before that is done (on another thread) ends it here. sigaction and raise are safe in a handler.
void on_signal(int signal) {
  int none = 0;
  if (requested.compare_exchange_strong(none, signal)) {
    for (int i = 0; i < caught_count; ++i) take_default_action(caught[i]);
    return;
  }
  take_default_action(signal);
  raise(signal);
}

#endif

}  // namespace

void catch_stop_requests() {
#ifdef _WIN32
  // Installed as the program started (console_handler_at_start).
#else
  caught_count = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored from the start stays ignored: nohup, or a shell's background job.
    struct sigaction before = {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    caught[caught_count++] = signal;
  }
  struct sigaction action = {};
  action.sa_handler = on_signal;
  // One request at a time on a thread: the others wait until the handler is done.
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < caught_count; ++i) sigaddset(&action.sa_mask, caught[i]);
  // No SA_RESTART, so that a read waiting for input returns and the run can stop.
  action.sa_flags = 0;
  for (int i = 0; i < caught_count; ++i) sigaction(caught[i], &action, nullptr);
#endif
}

int stop_signal() { return requested.load(); }

void give_up_reading() { given_up.store(true); }

bool reading_given_up() { return given_up.load(); }

}  // namespace tool
