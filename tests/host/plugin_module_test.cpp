/*
 * Checks the three ways to obtain a PluginModule: the plug-in linked into the program, a library
 * loaded by name, and a bare descriptor. What cannot be used must end in a HostError, and for a
 * library the message must name the file or the function it lacks.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/stand_in_host.h"
#include "plugin/plugin.h"

namespace {

using host::HostError;
using host::PluginModule;

TEST(PluginModule, LinkedIsThePluginOfThisProgram) {
  EXPECT_EQ(&PluginModule::linked().descriptor(), GetFilterTable());
}

// A system library that every build can load and that is no filter plug-in.
#if defined(_WIN32)
const char* const NOT_A_PLUGIN = "kernel32.dll";
#else
const char* const NOT_A_PLUGIN = "libc.so.6";
#endif

TEST(PluginModule, LoadNamesTheFileItCannotLoad) {
  try {
    PluginModule::load("no-such-plugin.auf");
    FAIL() << "loaded a file that does not exist";
  } catch (const HostError& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-plugin.auf"), std::string::npos) << e.what();
  }
}

TEST(PluginModule, LoadRefusesALibraryWithoutGetFilterTable) {
  try {
    PluginModule::load(NOT_A_PLUGIN);
    FAIL() << NOT_A_PLUGIN << " taken for a plug-in";
  } catch (const HostError& e) {
    EXPECT_NE(std::string(e.what()).find("GetFilterTable"), std::string::npos) << e.what();
  }
}

TEST(PluginModule, RefusesADescriptorTheHostCannotUse) {
  EXPECT_THROW(PluginModule::from_descriptor(nullptr), HostError);
  FILTER_DLL no_ranges{};
  // Two trackbars are announced while the zeroed descriptor leaves track_s and track_e null, so
  // there are no ranges to hold values to.
  no_ranges.track_n = 2;
  EXPECT_THROW(PluginModule::from_descriptor(&no_ranges), HostError);
  FILTER_DLL negative{};
  negative.check_n = -1;
  EXPECT_THROW(PluginModule::from_descriptor(&negative), HostError);
}

}  // namespace
