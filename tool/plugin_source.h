// The plug-in this program runs: compiled in, or (veltrane.exe) Veltrane.auf from the program's own
// folder, loaded as the editor would load it.
#pragma once

#include <string>

#include "host/stand_in_host.h"

namespace tool {

// Throws IoError when the plug-in file cannot be loaded.
host::PluginModule open_plugin();
// Where open_plugin() finds it, for --info: "linked in" or the file's path.
std::string plugin_location();

}  // namespace tool
