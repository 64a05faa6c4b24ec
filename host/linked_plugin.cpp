// PluginModule::linked(), apart from the rest of the host: only programs that link the plug-in's
// objects in (veltrane_plugin and veltrane_core) can have it.
#include "host/stand_in_host.h"
#include "plugin/plugin.h"

namespace host {

PluginModule PluginModule::linked() { return from_descriptor(GetFilterTable()); }

}  // namespace host
