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

const FILTER_DLL FAKE_DESCRIPTOR = {
    0,
    0,
    0,
    "fake",
    2,
    TRACK_NAMES,
    TRACK_DEFAULTS,
    TRACK_MINIMA,
    TRACK_MAXIMA,
    1,
    CHECK_NAMES,
    CHECK_DEFAULTS,
    fake_proc,
    fake_init,
    fake_exit,
    nullptr,
    "fake plug-in",
    nullptr,
    0,
};

}  // namespace

FakePlugin::FakePlugin() { active = this; }
FakePlugin::~FakePlugin() { active = nullptr; }

host::PluginModule FakePlugin::module() const {
  return host::PluginModule::from_descriptor(&FAKE_DESCRIPTOR);
}

}  // namespace test
