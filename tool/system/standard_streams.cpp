#include "tool/system/standard_streams.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "tool/system/byte_streams.h"
#include "tool/system/tool_error.h"
#include "tool/text/utf16.h"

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
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), &mode) != 0;
#else
  return isatty(descriptor) != 0;
#endif
}

#ifdef _WIN32

// A console shows UTF-8 bytes in its own code page (Japanese as mojibake on most), but takes UTF-16
// from WriteConsoleW whatever the code page. Files and pipes get the UTF-8 bytes, as on Linux.
void write_to_console(HANDLE console, const std::string& text) {
  std::string lines;
  for (char ch : text) {
    if (ch == '\n') lines += '\r';
    lines += ch;
  }
  const std::u16string wide = utf8_to_utf16(lines);
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");
  size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    const DWORD count = static_cast<DWORD>(wide.size() - done);
    if (!WriteConsoleW(console, reinterpret_cast<const wchar_t*>(wide.data()) + done, count, &written, nullptr) ||
        written == 0) {
      throw IoError(std::string("cannot write to ") + STANDARD_OUTPUT + ": Windows error " +
                    std::to_string(GetLastError()));
    }
    done += written;
  }
}

#endif

}  // namespace

void hold_closed_standard_streams() {
#ifndef _WIN32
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
#ifdef _WIN32
  const HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(1));
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    write_to_console(out, text);
    return;
  }
#endif
  if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) throw_write_failure(STANDARD_OUTPUT);
}

void close_standard_output() {
  if (std::fclose(stdout) != 0) throw_write_failure(STANDARD_OUTPUT);
}

}  // namespace tool
