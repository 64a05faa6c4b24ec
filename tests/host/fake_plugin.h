// A filter plug-in whose callbacks a test scripts, for driving the stand-in host: the descriptor has
// two trackbars (defaults 7 and -2, ranges 0..10 and -5..5) and one check box; every callback is
// logged, and each test says what func_proc does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/stand_in_host.h"

namespace test {

struct FakePlugin {
  std::function<int32_t(FILTER*)> on_init = [](FILTER*) { return 1; };
  std::function<int32_t(FILTER*, FILTER_PROC_INFO*)> on_proc = [](FILTER*, FILTER_PROC_INFO*) { return 1; };
  std::function<int32_t(FILTER*)> on_exit = [](FILTER*) { return 1; };
  std::vector<std::string> log;  // "init", "proc 3", "exit"

  FakePlugin();
  ~FakePlugin();
  FakePlugin(const FakePlugin&) = delete;
  FakePlugin& operator=(const FakePlugin&) = delete;

  host::PluginModule module() const;
};

}  // namespace test
