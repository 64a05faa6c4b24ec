// The plug-in this program runs: compiled in, or (veltrane.exe) Veltrane.auf from the program's own
// folder, loaded as the editor would load it.
#pragma once

#include <cstdint>
#include <string>

#include "host/stand_in_host.h"

namespace tool {

// The plug-in, to run the kernel variant of choose_kernels() (tool/kernel_choice.h): the linked one
// narrows its own start-up selection to it; Veltrane.auf makes its own choice, which choose_kernels()
// has found to be that variant. Throws IoError when the plug-in file cannot be loaded.
host::PluginModule open_plugin(int32_t variant);
// Where open_plugin() finds it, for --info: "linked in" or the file's path.
std::string plugin_location();

}  // namespace tool
