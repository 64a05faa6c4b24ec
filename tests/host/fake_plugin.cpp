/*
 * Routes the plain function pointers of a FILTER_DLL to the std::function members of the
 * FakePlugin that active points to. Each callback logs its call there, then returns what the
 * scripted member returns, so the object must outlive every call a host makes through the
 * descriptor, func_exit included.
 */
#include "tests/host/fake_plugin.h"

namespace test {

namespace {

FakePlugin* active = nullptr;

int32_t fake_init(FILTER* fp) {
  active->log.push_back("init");
  return active->on_init(fp);
}

int32_t fake_proc(FILTER* fp, FILTER_PROC_INFO* info) {
  active->log.push_back("proc " + std::to_string(info->frame));
  return active->on_proc(fp, info);
}

int32_t fake_exit(FILTER* fp) {
  active->log.push_back("exit");
  return active->on_exit(fp);
}

const char* const TRACK_NAMES[] = {"a", "b"};
const int32_t TRACK_DEFAULTS[] = {7, -2};
const int32_t TRACK_MINIMA[] = {0, -5};
const int32_t TRACK_MAXIMA[] = {10, 5};
const char* const CHECK_NAMES[] = {"c"};
const int32_t CHECK_DEFAULTS[] = {1};

FILTER_DLL fake_descriptor() {
  FILTER_DLL d{};
  d.name = "fake";
  d.track_n = 2;
  d.track_name = TRACK_NAMES;
  d.track_default = TRACK_DEFAULTS;
  d.track_s = TRACK_MINIMA;
  d.track_e = TRACK_MAXIMA;
  d.check_n = 1;
  d.check_name = CHECK_NAMES;
  d.check_default = CHECK_DEFAULTS;
  d.func_proc = fake_proc;
  d.func_init = fake_init;
  d.func_exit = fake_exit;
  d.information = "fake plug-in";
  return d;
}

const FILTER_DLL FAKE_DESCRIPTOR = fake_descriptor();

}  // namespace

// One FakePlugin at a time: a second one would take over the callbacks of the first, and
// destroying either clears the pointer.
FakePlugin::FakePlugin() { active = this; }
FakePlugin::~FakePlugin() { active = nullptr; }

host::PluginModule FakePlugin::module() const { return host::PluginModule::from_descriptor(&FAKE_DESCRIPTOR); }

}  // namespace test
