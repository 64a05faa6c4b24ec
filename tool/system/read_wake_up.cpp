#include "tool/system/read_wake_up.h"

#ifdef _WIN32
#include <pthread.h>
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#endif

namespace tool {

#ifdef _WIN32

void prepare_read_wake_ups() {}

// The waiting ReadFile fails with ERROR_OPERATION_ABORTED, which the reading side takes as EINTR.
void wake_from_read(std::thread& reader) { CancelSynchronousIo(pthread_gethandle(reader.native_handle())); }

#else

namespace {

// A signal whose handler does nothing, installed without SA_RESTART, so that the read returns.
void wake_up(int) {}

int wake_up_signal() { return SIGRTMIN; }

}  // namespace

void prepare_read_wake_ups() {
  struct sigaction action = {};
  action.sa_handler = wake_up;
  sigemptyset(&action.sa_mask);
  sigaction(wake_up_signal(), &action, nullptr);
}

void wake_from_read(std::thread& reader) { pthread_kill(reader.native_handle(), wake_up_signal()); }

#endif

}  // namespace tool
