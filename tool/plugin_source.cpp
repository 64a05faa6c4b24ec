/*
 * Opens the plug-in in one of two ways, fixed at build time by VELTRANE_PLUGIN_IS_DLL. With it,
 * the path is made from the program's own folder, the file is looked for first, and loading
 * failures come out as IoError; without it, the requested variant is passed on and the linked
 * module returned.
 */
#include "tool/plugin_source.h"

#include "simd/cpu_detect.h"
#include "tool/system/tool_error.h"
#include "tool/text/message_text.h"

#ifdef VELTRANE_PLUGIN_IS_DLL
#include <windows.h>
#endif

namespace tool {

#ifdef VELTRANE_PLUGIN_IS_DLL

namespace {

// The folder of veltrane.exe, whatever the current directory, as UTF-8 (what the host's loader takes).
std::string program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0)
      throw IoError("cannot find the folder of veltrane.exe (Windows error " + std::to_string(GetLastError()) + ")");
    // A path that does not fit is cut and its returned length equals the buffer's, so only a
    // smaller n is a whole path; otherwise the buffer doubles and the call is repeated.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  // The separator is kept, so a file name can be appended directly.
  path.resize(path.find_last_of(L"\\/") + 1);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, &utf8[0], bytes, nullptr, nullptr);
  // The length of -1 made the count include the closing null, which is dropped here.
  utf8.resize(static_cast<size_t>(bytes - 1));
  return utf8;
}

bool file_missing(const std::string& utf8_path) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8_path.c_str(), -1, nullptr, 0);
  std::wstring path(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8_path.c_str(), -1, &path[0], n);
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD why = GetLastError();
  // Other errors, such as denied access, do not mean the file is missing; the loader then runs and
  // reports its own.
  return why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::string plugin_location() { return program_folder() + "Veltrane.auf"; }

host::PluginModule open_plugin(int32_t) {
  const std::string location = plugin_location();
  // The loader would say only "module not found" (Windows error 126).
  if (file_missing(location)) {
    throw IoError("cannot find the plug-in " + single_quoted(location) +
                  ": veltrane.exe needs Veltrane.auf in its own folder");
  }
  try {
    return host::PluginModule::load(location);
  } catch (const host::HostError& error) {
    throw IoError(error.what());
  }
}

#else

std::string plugin_location() { return "linked in"; }

host::PluginModule open_plugin(int32_t variant) {
  // The linked plug-in's func_init selects its kernels as Veltrane.auf's does, narrowed to a request.
  request_variant(variant);
  return host::PluginModule::linked();
}

#endif

}  // namespace tool
