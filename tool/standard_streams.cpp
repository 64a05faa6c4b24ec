/*
 * Keeps descriptors 0 to 2 occupied, tells whether each is a terminal, and writes to standard
 * output so that failures surface as errors.
 */
#include "tool/standard_streams.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "tool/byte_streams.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tool {
namespace {

constexpr const char* STANDARD_OUTPUT = "standard output";

bool is_terminal(int descriptor) {
#ifdef _WIN32
  DWORD mode = 0;
  // The call succeeds for console handles alone, so a file or pipe gives false.
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), &mode) != 0;
#else
  return isatty(descriptor) != 0;
#endif
}

}  // namespace

void hold_closed_standard_streams() {
#ifndef _WIN32
  // Placeholders open in the wrong direction, so using one still fails, while no file opened later
  // can land on its number.
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number, which is this one: those below are open by now.
    const int held = ::open("/dev/null", descriptor == 0 ? O_WRONLY : O_RDONLY);
    if (held != descriptor && held != -1) ::close(held);
  }
#endif
}

bool stdin_is_terminal() { return is_terminal(0); }
bool stdout_is_terminal() { return is_terminal(1); }
bool stderr_is_terminal() { return is_terminal(2); }

void print(const std::string& text) {
  // Flushed here, since a buffered write can fail later.
  if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) throw_write_failure(STANDARD_OUTPUT);
}

void close_standard_output() {
  if (std::fclose(stdout) != 0) throw_write_failure(STANDARD_OUTPUT);
}

}  // namespace tool
