/*
 * Turns a plug-in library, or a descriptor already in the program, into a PluginModule. Loading
 * opens the library, finds its entry point, calls it for the descriptor and checks that before an
 * object exists. From then on the object owns the handle and closes it once, however often it is
 * moved. A null handle means there is nothing to close.
 */
#include <string>
#include <utility>

#include "host/stand_in_host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {

namespace {

// What the host relies on when it reads a descriptor: trackbars it can set up and a sane count of
// check boxes.
void check_descriptor(const FILTER_DLL* descriptor, const std::string& source) {
  if (descriptor == nullptr) throw HostError(source + ": GetFilterTable returned no descriptor");
  if (descriptor->track_n < 0 || descriptor->check_n < 0) {
    throw HostError(source + ": the descriptor has a negative number of trackbars or check boxes");
  }
  // With no trackbars the arrays may be null, since nothing is read from them.
  if (descriptor->track_n > 0 &&
      (descriptor->track_default == nullptr || descriptor->track_s == nullptr || descriptor->track_e == nullptr)) {
    throw HostError(source + ": the descriptor lacks trackbar defaults or ranges");
  }
}

#if defined(_WIN32)

std::wstring wide_path(const std::string& utf8) {
  // Length -1 makes the count include the terminator: "a.auf" gives 6, and the resize below trims
  // it to 5.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (n <= 0) throw HostError(utf8 + ": not a valid UTF-8 path");
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

void* open_module(const std::string& path) {
  HMODULE module = LoadLibraryW(wide_path(path).c_str());
  if (module == nullptr) {
    throw HostError(path + ": cannot load the plug-in (Windows error " + std::to_string(GetLastError()) + ")");
  }
  return reinterpret_cast<void*>(module);
}

void* find_symbol(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void close_module(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

#else

void* open_module(const std::string& path) {
  // RTLD_NOW makes an unresolved function fail here rather than in a later callback.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    // Reading dlerror clears it, so the text is fetched once and kept.
    const char* why = dlerror();
    throw HostError(path + ": cannot load the plug-in (" + (why != nullptr ? why : "unknown error") + ")");
  }
  return module;
}

void* find_symbol(void* module, const char* name) { return dlsym(module, name); }

void close_module(void* module) { dlclose(module); }

#endif

}  // namespace

PluginModule PluginModule::from_descriptor(const FILTER_DLL* descriptor) {
  check_descriptor(descriptor, "plug-in");
  return PluginModule(nullptr, descriptor);
}

PluginModule PluginModule::load(const std::string& path) {
  void* module = open_module(path);
  void* entry = find_symbol(module, "GetFilterTable");
  if (entry == nullptr) {
    close_module(module);
    throw HostError(path + ": not a filter plug-in (no GetFilterTable export)");
  }
  const FILTER_DLL* descriptor = reinterpret_cast<get_filter_table_fn>(entry)();
  try {
    check_descriptor(descriptor, path);
  } catch (...) {
    // No PluginModule owns the handle yet, so its destructor cannot close it on this path.
    close_module(module);
    throw;
  }
  return PluginModule(module, descriptor);
}

// The source's handle becomes null, so its destructor leaves the library loaded for the new owner.
PluginModule::PluginModule(PluginModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), descriptor_(other.descriptor_) {}

PluginModule& PluginModule::operator=(PluginModule&& other) noexcept {
  // Without this test, a self-move would close the library and keep the dead handle, to be closed
  // again on destruction.
  if (this != &other) {
    if (handle_ != nullptr) close_module(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    descriptor_ = other.descriptor_;
  }
  return *this;
}

PluginModule::~PluginModule() {
  if (handle_ != nullptr) close_module(handle_);
}

}  // namespace host
