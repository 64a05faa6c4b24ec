// The real plug-in for the tool's tests: linked in, or under Wine the Veltrane.auf of this build.
#pragma once

#include "host/stand_in_host.h"

namespace tool_test {

inline host::PluginModule test_plugin() {
#ifdef VELTRANE_AUF_PATH
  return host::PluginModule::load(VELTRANE_AUF_PATH);
#else
  return host::PluginModule::linked();
#endif
}

}  // namespace tool_test
