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
  if (signal == 0 || requested.load() != 0) return FALSE;
  requested.store(signal);
  return TRUE;
}

#else

void on_signal(int signal) { requested.store(signal); }

#endif

}  // namespace

void catch_stop_requests() {
#ifdef _WIN32
  SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART, so that a read waiting for input returns and the run can stop; SA_RESETHAND, so
  // that a second request takes the default action and ends the program even while it waits.
  action.sa_flags = SA_RESETHAND;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored from the start stays ignored: nohup, or a shell's background job.
    struct sigaction before = {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
#endif
}

int stop_signal() { return requested.load(); }

void give_up_reading() { given_up.store(true); }

bool reading_given_up() { return given_up.load(); }

}  // namespace tool
