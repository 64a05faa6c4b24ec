/*
 * Drives StandInHost with scripted FakePlugin callbacks and checks what the filter is given, what
 * comes out and which calls are refused. Frames are filled by marker(), so an image tells which
 * input frame it shows. A frame becomes ready for process() when the next one has been pushed or
 * end_input() has been called, and the tests order their calls accordingly. Callbacks run inside
 * process(); what they see is mostly collected in local vectors and compared afterwards, together
 * with the plug-in's log.
 */
#include "host/stand_in_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/fake_plugin.h"

namespace test {
namespace {

using host::HostError;
using host::StandInHost;

// Pixel (r, c) of input frame n; y tells all three apart in small frames.
PIXEL_YC marker(int32_t n, int32_t r, int32_t c) {
  // Frame 2, row 1, column 3 gives y 213, cb 2 and cr -2. The digits stay apart as long as rows
  // and columns are below 10.
  return PIXEL_YC{static_cast<int16_t>(n * 100 + r * 10 + c), static_cast<int16_t>(n), static_cast<int16_t>(-n)};
}

// Rows lie max_w() pixels apart, not frame_w(): with a frame 5 wide in an area 8 wide, row 1
// starts at index 8. The pixels beyond the frame are left unwritten, since padding them is the
// host's task. A HostError passes through to the caller, which the test of calls out of order
// relies on.
void push_frame(StandInHost& host, int32_t n) {
  PIXEL_YC* slot = host.input_slot();
  for (int32_t r = 0; r < host.frame_h(); ++r) {
    for (int32_t c = 0; c < host.frame_w(); ++c) slot[r * host.max_w() + c] = marker(n, r, c);
  }
  host.push_input();
}

// Which input frame an image shows in its first pixel, or -1 for none (a null image).
int32_t frame_shown(const PIXEL_YC* image) { return image == nullptr ? -1 : image[0].cb; }

// The frame rectangle of image shows input frame n.
::testing::AssertionResult shows_frame(const StandInHost& host, const PIXEL_YC* image, int32_t n) {
  for (int32_t r = 0; r < host.frame_h(); ++r) {
    for (int32_t c = 0; c < host.frame_w(); ++c) {
      const PIXEL_YC p = image[r * host.max_w() + c];
      const PIXEL_YC m = marker(n, r, c);
      if (p.y != m.y || p.cb != m.cb || p.cr != m.cr) {
        return ::testing::AssertionFailure()
               << "row " << r << ", column " << c << ": y " << p.y << ", expected " << m.y;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Runs a clip of frame_n frames the way a tool does: push a frame, process what can be processed,
// and at the end of the input the rest.
void run_clip(StandInHost& host, int32_t frame_n) {
  for (int32_t n = 0; n < frame_n; ++n) {
    // Nothing is ready after the first push; each later push releases the frame before it, and
    // end_input() releases the last one. Draining after every push is required, because the host
    // refuses a new frame while a ready one still waits.
    push_frame(host, n);
    while (host.can_process()) host.process(nullptr);
  }
  host.end_input();
  while (host.can_process()) host.process(nullptr);
}

TEST(StandInHost, TrackbarsStartAtTheDefaultsAndKeepToTheirRanges) {
  // The plug-in is declared before the host so that it is destroyed after it: the host's
  // destructor may still call func_exit, which needs a live FakePlugin.
  FakePlugin plugin;
  StandInHost host(plugin.module(), 4, 2, 4, 2);
  EXPECT_EQ(host.track(0), 7);
  EXPECT_EQ(host.track(1), -2);

  host.set_track(0, 10);
  host.set_track(1, -5);
  EXPECT_EQ(host.track(0), 10);
  EXPECT_EQ(host.track(1), -5);

  // The ranges are 0..10 and -5..5, so 11 and -6 are the nearest values outside, and 2 and -1 are
  // the nearest indices outside two trackbars.
  EXPECT_THROW(host.set_track(0, 11), HostError);
  EXPECT_THROW(host.set_track(1, -6), HostError);
  EXPECT_THROW(host.set_track(2, 0), HostError);
  EXPECT_THROW(host.set_track(-1, 0), HostError);
  EXPECT_THROW(host.track(2), HostError);
  EXPECT_EQ(host.track(0), 10) << "a refused value changes nothing";
}

TEST(StandInHost, TheFilterSeesTheTrackbarValuesOfEachFrame) {
  FakePlugin plugin;
  std::vector<std::vector<int32_t>> seen;
  plugin.on_proc = [&](FILTER* fp, FILTER_PROC_INFO*) {
    seen.push_back({fp->track[0], fp->track[1], fp->check[0]});
    return 1;
  };
  StandInHost host(plugin.module(), 4, 2, 4, 2);
  ASSERT_TRUE(host.start());
  push_frame(host, 0);
  push_frame(host, 1);
  host.process(nullptr);
  // Set between the two process() calls, so frame 0 still shows the default -2 and frame 1 shows
  // 3. The other trackbar and the check box keep their defaults, 7 and 1.
  host.set_track(1, 3);
  host.end_input();
  host.process(nullptr);
  EXPECT_EQ(seen, (std::vector<std::vector<int32_t>>{{7, -2, 1}, {7, 3, 1}}));
}

TEST(StandInHost, StartsProcessesEveryFrameInOrderAndStops) {
  FakePlugin plugin;
  std::vector<std::vector<int32_t>> seen;
  plugin.on_proc = [&](FILTER*, FILTER_PROC_INFO* info) {
    seen.push_back({info->frame, info->frame_n, info->w, info->h, info->max_w, info->max_h});
    return 1;
  };
  {
    StandInHost host(plugin.module(), 8, 4, 5, 3);
    ASSERT_TRUE(host.start());
    push_frame(host, 0);
    EXPECT_FALSE(host.can_process()) << "frame 0 waits for frame 1 or the end";
    host.end_input();
    ASSERT_TRUE(host.can_process());
    EXPECT_EQ(host.process(nullptr), 1);
    EXPECT_FALSE(host.can_process());
  }
  // No stop() was called in the block above; "exit" comes from the host's destructor at its end.
  EXPECT_EQ(plugin.log, (std::vector<std::string>{"init", "proc 0", "exit"}));

  plugin.log.clear();
  seen.clear();
  {
    StandInHost host(plugin.module(), 8, 4, 5, 3);
    ASSERT_TRUE(host.start());
    run_clip(host, 4);
    EXPECT_TRUE(host.stop());
    EXPECT_TRUE(host.stop()) << "stopping a stopped filter does nothing";
  }
  EXPECT_EQ(plugin.log, (std::vector<std::string>{"init", "proc 0", "proc 1", "proc 2", "proc 3", "exit"}));
  // frame_n counts the frames received: one ahead of the frame until the clip has ended.
  EXPECT_EQ(seen, (std::vector<std::vector<int32_t>>{
                      {0, 2, 5, 3, 8, 4}, {1, 3, 5, 3, 8, 4}, {2, 4, 5, 3, 8, 4}, {3, 4, 5, 3, 8, 4}}));
}

TEST(StandInHost, DestructorStopsAStartedFilterOnce) {
  FakePlugin plugin;
  {
    StandInHost host(plugin.module(), 4, 2, 4, 2);
    ASSERT_TRUE(host.start());
  }
  {
    StandInHost host(plugin.module(), 4, 2, 4, 2);
    ASSERT_TRUE(host.start());
    host.stop();
  }
  { StandInHost host(plugin.module(), 4, 2, 4, 2); }
  // Two pairs for three hosts: the destructor adds no second "exit" after the explicit stop(), and
  // the host that was never started calls neither function.
  EXPECT_EQ(plugin.log, (std::vector<std::string>{"init", "exit", "init", "exit"}));
}

TEST(StandInHost, CacheHoldsThePreviousTheCurrentAndTheNextFrame) {
  FakePlugin plugin;
  std::vector<std::vector<int32_t>> seen;  // per frame: frames shown for n-2 .. n+2
  plugin.on_proc = [&](FILTER* fp, FILTER_PROC_INFO* info) {
    const EXFUNC& ex = *fp->exfunc;
    // Null for frame 0 because nothing has been set up yet, and for the later frames because the
    // previous call ended with a refused set-up.
    EXPECT_EQ(ex.get_ycp_filtering_cache(fp, info->editp, info->frame), nullptr) << "before the set-up";
    EXPECT_EQ(ex.set_ycp_filtering_cache_size(fp, info->max_w, info->max_h, 3, 0), 1);
    std::vector<int32_t> shown;
    for (int32_t d = -2; d <= 2; ++d)
      shown.push_back(frame_shown(ex.get_ycp_filtering_cache(fp, info->editp, info->frame + d)));
    seen.push_back(shown);
    // Four frames are more than the window of three. The refusal also cancels the set-up that
    // succeeded above, as the next line shows.
    EXPECT_EQ(ex.set_ycp_filtering_cache_size(fp, info->max_w, info->max_h, 4, 0), 0);
    EXPECT_EQ(ex.get_ycp_filtering_cache(fp, info->editp, info->frame), nullptr) << "after a refused set-up";
    return 1;
  };
  StandInHost host(plugin.module(), 8, 4, 5, 3);
  ASSERT_TRUE(host.start());
  run_clip(host, 4);
  // Each row runs from n-2 to n+2, with -1 for a null image. Frame 1 gives {-1, 0, 1, 2, -1}: its
  // neighbours 0 and 2 are there, while -1 and 3 are not. Frame 0 has no predecessor and frame 3
  // no successor, so they find two images instead of three.
  EXPECT_EQ(seen, (std::vector<std::vector<int32_t>>{
                      {-1, -1, 0, 1, -1}, {-1, 0, 1, 2, -1}, {-1, 1, 2, 3, -1}, {-1, 2, 3, -1, -1}}));
}

// The records the plug-in receives are the host's own, in the editor's layout: FILTER a copy of the
// descriptor with the runtime fields set, FILTER_PROC_INFO with the fields the editor fills.
TEST(StandInHost, HandsTheFilterItsOwnRecordsFilledAsTheEditorFillsThem) {
  FakePlugin plugin;
  const FILTER_DLL& descriptor = plugin.module().descriptor();
  std::vector<std::vector<int32_t>> seen;
  plugin.on_proc = [&](FILTER* fp, FILTER_PROC_INFO* info) {
    EXPECT_NE(static_cast<const void*>(fp), static_cast<const void*>(&descriptor));
    EXPECT_STREQ(fp->name, "fake");
    EXPECT_EQ(fp->track_default, descriptor.track_default);
    EXPECT_EQ(fp->func_proc, descriptor.func_proc);
    EXPECT_EQ(fp->information, descriptor.information);
    EXPECT_NE(fp->exfunc, nullptr);
    seen.push_back({info->flag, info->org_w, info->org_h, info->yc_size, info->line_size});
    return 1;
  };
  StandInHost host(plugin.module(), 8, 4, 5, 3);
  ASSERT_TRUE(host.start());
  run_clip(host, 1);
  // The frame is 5 by 3 and a pixel takes 6 bytes. A line spans the 8 columns of the image area,
  // 48 bytes, not the 5 columns of the frame.
  EXPECT_EQ(seen, (std::vector<std::vector<int32_t>>{{0, 5, 3, 6, 8 * 6}}));
}

// Each slot of the service table that the host does not offer is a trap, before the two cache
// services and after them; a call of one, or of a service with a FILTER not the host's, is an error
// of the plug-in that the host reports.
struct ServiceMisuse {
  const char* name;
  int slot;  // of EXFUNC, counted in pointers; -1: a cache service with a foreign FILTER
};

const ServiceMisuse SERVICE_MISUSES[] = {
    {"FirstSlot", 0},
    {"SlotBeforeTheCacheServices", 43},
    {"SlotAfterTheCacheServices", 46},
    {"ForeignFilter", -1},
};

class ServiceMisuses : public ::testing::TestWithParam<ServiceMisuse> {};

TEST_P(ServiceMisuses, AreReportedAsErrorsOfThePlugin) {
  const ServiceMisuse& c = GetParam();
  FakePlugin plugin;
  plugin.on_proc = [&](FILTER* fp, FILTER_PROC_INFO*) {
    if (c.slot < 0) {
      // The copy has the same contents at another address, so only the identity of the record can
      // give it away. Whichever value is returned here, process() is expected to throw.
      FILTER other = *fp;
      return fp->exfunc->set_ycp_filtering_cache_size(&other, 8, 4, 3, 0) == 0 ? 1 : 2;
    }
    // Views the service table as an array of function pointers to call a slot by its position.
    // Slots 43 and 46 enclose the two cache services, which take 44 and 45.
    reinterpret_cast<opaque_service const*>(fp->exfunc)[c.slot]();
    return 1;
  };
  StandInHost host(plugin.module(), 8, 4, 5, 3);
  ASSERT_TRUE(host.start());
  push_frame(host, 0);
  host.end_input();
  EXPECT_THROW(host.process(nullptr), HostError);
}

INSTANTIATE_TEST_SUITE_P(Cases, ServiceMisuses, ::testing::ValuesIn(SERVICE_MISUSES),
                         [](const auto& info) { return std::string(info.param.name); });

struct CacheRequest {
  const char* name;
  int32_t w, h, d;
  int32_t result;
};

// The host in the test has an image area of 8 by 4 and a window of three frames. Each refused
// request differs from the first, accepted one in a single number: one too many, or zero. The area
// is the limit, not the 5 by 3 frame, or the first request would fail too.
const CacheRequest CACHE_REQUESTS[] = {
    {"WholeAreaThreeFrames", 8, 4, 3, 1},
    {"SmallerImagesOneFrame", 1, 1, 1, 1},
    {"TooWide", 9, 4, 3, 0},
    {"TooHigh", 8, 5, 3, 0},
    {"MoreFramesThanTheWindow", 8, 4, 4, 0},
    {"NoFrames", 8, 4, 0, 0},
    {"NoColumns", 0, 4, 3, 0},
};

class CacheSetUp : public ::testing::TestWithParam<CacheRequest> {};

TEST_P(CacheSetUp, SucceedsWhenTheWindowCoversTheRequest) {
  const CacheRequest& c = GetParam();
  FakePlugin plugin;
  // No case expects -1, so the test also fails if func_proc never runs.
  int32_t result = -1;
  const PIXEL_YC* current = nullptr;
  plugin.on_proc = [&](FILTER* fp, FILTER_PROC_INFO* info) {
    result = fp->exfunc->set_ycp_filtering_cache_size(fp, c.w, c.h, c.d, 0);
    current = fp->exfunc->get_ycp_filtering_cache(fp, info->editp, info->frame);
    return 1;
  };
  StandInHost host(plugin.module(), 8, 4, 5, 3);
  ASSERT_TRUE(host.start());
  run_clip(host, 1);
  EXPECT_EQ(result, c.result);
  // A refused set-up must leave no image to fetch, not even the current frame.
  EXPECT_EQ(current != nullptr, c.result == 1);
}

INSTANTIATE_TEST_SUITE_P(Requests, CacheSetUp, ::testing::ValuesIn(CACHE_REQUESTS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StandInHost, PadsTheImageAreaWithTheFramesEdges) {
  FakePlugin plugin;
  std::vector<PIXEL_YC> edit, cached;
  plugin.on_proc = [&](FILTER* fp, FILTER_PROC_INFO* info) {
    const size_t area = static_cast<size_t>(info->max_w) * info->max_h;
    // Both images are copied during the callback, so the comparison after the clip does not depend
    // on what the host does with its buffers later.
    edit.assign(info->ycp_edit, info->ycp_edit + area);
    fp->exfunc->set_ycp_filtering_cache_size(fp, info->max_w, info->max_h, 3, 0);
    const PIXEL_YC* image = fp->exfunc->get_ycp_filtering_cache(fp, info->editp, info->frame);
    cached.assign(image, image + area);
    return 1;
  };
  StandInHost host(plugin.module(), 8, 4, 5, 3);
  ASSERT_TRUE(host.start());
  run_clip(host, 1);

  ASSERT_EQ(edit.size(), 32u);
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 8; ++c) {
      // The last row of the frame is 2 and its last column 4, so positions beyond them repeat the
      // nearest edge pixel: row 3, column 7 expects the pixel at row 2, column 4, with y 24.
      const PIXEL_YC expected = marker(0, std::min(r, 2), std::min(c, 4));
      EXPECT_EQ(edit[r * 8 + c].y, expected.y) << "ycp_edit at row " << r << ", column " << c;
      EXPECT_EQ(cached[r * 8 + c].y, expected.y) << "cached image at row " << r << ", column " << c;
    }
  }
}

// func_proc's result and images decide what comes out: the exchanged ycp_temp when it filtered,
// the input when it passed the frame through or refused it (whatever it did to ycp_edit then).
struct ProcCase {
  const char* name;
  int32_t result;
  bool writes_temp_and_exchanges;
  bool writes_edit;
  bool output_is_input;
};

const ProcCase PROC_CASES[] = {
    {"Filtered", 1, true, false, false},
    {"PassedThrough", 1, false, false, true},
    {"RefusedAfterWritingItsInput", 0, false, true, true},
    {"RefusedAfterExchanging", 0, true, false, true},
};

class ProcResult : public ::testing::TestWithParam<ProcCase> {};

TEST_P(ProcResult, DecidesTheOutput) {
  const ProcCase& c = GetParam();
  FakePlugin plugin;
  plugin.on_proc = [&](FILTER*, FILTER_PROC_INFO* info) {
    const size_t area = static_cast<size_t>(info->max_w) * info->max_h;
    // In frame 0 the marker's y goes no higher than 24, so 77 cannot be mistaken for input.
    if (c.writes_edit) std::fill(info->ycp_edit, info->ycp_edit + area, PIXEL_YC{77, 77, 77});
    if (c.writes_temp_and_exchanges) {
      std::fill(info->ycp_temp, info->ycp_temp + area, PIXEL_YC{77, 77, 77});
      // Exchanging the pointers in the record is how a filter hands over ycp_temp as its result;
      // filling it alone would not do.
      std::swap(info->ycp_edit, info->ycp_temp);
    }
    return c.result;
  };
  StandInHost host(plugin.module(), 8, 4, 5, 3);
  ASSERT_TRUE(host.start());
  push_frame(host, 0);
  host.end_input();
  const PIXEL_YC* output = nullptr;
  EXPECT_EQ(host.process(&output), c.result);
  ASSERT_NE(output, nullptr);
  if (c.output_is_input) {
    // In RefusedAfterWritingItsInput the whole of ycp_edit holds 77 by now, so the host must have
    // the input frame from elsewhere to pass this.
    EXPECT_TRUE(shows_frame(host, output, 0));
  } else {
    EXPECT_EQ(output[0].y, 77);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcResult, ::testing::ValuesIn(PROC_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StandInHost, RefusedStartLeavesTheFilterStopped) {
  FakePlugin plugin;
  plugin.on_init = [](FILTER*) { return 0; };
  {
    StandInHost host(plugin.module(), 4, 2, 4, 2);
    // A func_init that returns 0 makes start() return false, not throw. Frames can still be
    // pushed, but process() refuses to run.
    EXPECT_FALSE(host.start());
    push_frame(host, 0);
    host.end_input();
    EXPECT_THROW(host.process(nullptr), HostError);
    EXPECT_TRUE(host.stop());
  }
  // Neither stop() nor the destructor calls func_exit for a filter whose func_init failed.
  EXPECT_EQ(plugin.log, std::vector<std::string>{"init"});
}

TEST(StandInHost, StopReportsAFailedFuncExit) {
  FakePlugin plugin;
  plugin.on_exit = [](FILTER*) { return 0; };
  {
    StandInHost host(plugin.module(), 4, 2, 4, 2);
    ASSERT_TRUE(host.start());
    EXPECT_FALSE(host.stop());
  }
  EXPECT_EQ(plugin.log, (std::vector<std::string>{"init", "exit"})) << "stopped once, whatever func_exit said";
}

TEST(StandInHost, RejectsCallsOutOfOrder) {
  FakePlugin plugin;
  StandInHost host(plugin.module(), 4, 2, 4, 2);
  // Pushing does not need a started filter; only process() does.
  push_frame(host, 0);
  EXPECT_THROW(host.process(nullptr), HostError) << "nothing waits yet";
  push_frame(host, 1);
  EXPECT_THROW(host.process(nullptr), HostError) << "not started";
  ASSERT_TRUE(host.start());
  EXPECT_THROW(host.start(), HostError);
  // Frame 1 made frame 0 ready, so frame 0 has to be processed before another frame is taken.
  EXPECT_THROW(push_frame(host, 2), HostError) << "frame 0 waits";
  EXPECT_EQ(host.process(nullptr), 1);
  // Frame 1 has no successor, so it becomes ready only through the end of the input.
  host.end_input();
  EXPECT_THROW(push_frame(host, 2), HostError) << "after the end";
  EXPECT_EQ(host.process(nullptr), 1);
  EXPECT_THROW(host.process(nullptr), HostError) << "every frame processed";
  // The refused calls never reached the plug-in: there is no second "init" and no extra "proc".
  // "exit" is absent because the host is still alive here.
  EXPECT_EQ(plugin.log, (std::vector<std::string>{"init", "proc 0", "proc 1"}));
}

TEST(StandInHost, RejectsImagesItDidNotHandOut) {
  FakePlugin plugin;
  PIXEL_YC foreign[8] = {};
  plugin.on_proc = [&](FILTER*, FILTER_PROC_INFO* info) {
    // The array has 8 pixels, as many as the 4 by 2 image area, so its address is the only thing
    // wrong with it.
    info->ycp_edit = foreign;
    return 1;
  };
  StandInHost host(plugin.module(), 4, 2, 4, 2);
  ASSERT_TRUE(host.start());
  push_frame(host, 0);
  host.end_input();
  EXPECT_THROW(host.process(nullptr), HostError);
}

TEST(StandInHost, RejectsAFrameOutsideItsImageArea) {
  FakePlugin plugin;
  EXPECT_THROW(StandInHost(plugin.module(), 8, 4, 9, 4), HostError);
  EXPECT_THROW(StandInHost(plugin.module(), 8, 4, 8, 5), HostError);
  EXPECT_THROW(StandInHost(plugin.module(), 8, 4, 0, 4), HostError);
  // The constructor refuses these sizes before any callback is made.
  EXPECT_TRUE(plugin.log.empty());
}

}  // namespace
}  // namespace test
