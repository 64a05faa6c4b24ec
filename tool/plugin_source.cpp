#include "tool/plugin_source.h"

#include "tool/tool_error.h"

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
    if (n == 0) throw IoError("cannot find the folder of veltrane.exe (Windows error " + std::to_string(GetLastError()) + ")");
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  path.resize(path.find_last_of(L"\\/") + 1);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, &utf8[0], bytes, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(bytes - 1));
  return utf8;
}

}  // namespace

std::string plugin_location() { return program_folder() + "Veltrane.auf"; }

host::PluginModule open_plugin() {
  try {
    return host::PluginModule::load(plugin_location());
  } catch (const host::HostError& error) {
    throw IoError(error.what());
  }
}

#else

std::string plugin_location() { return "linked in"; }

host::PluginModule open_plugin() { return host::PluginModule::linked(); }

#endif

}  // namespace tool
