#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/plugin/fake_host.h"
#include "tests/plugin/started_plugin.h"

namespace test {
namespace {

class FilterRecords : public StartedPlugin {};

// The plug-in reads the trackbars and the services from the FILTER it is handed, so it filters alike
// whether the host keeps the runtime fields in a record of its own or in the descriptor itself.
TEST_F(FilterRecords, TheDescriptorItselfServesAsTheFilterRecord) {
  std::vector<PIXEL_YC> from_own_record;
  {
    FakeHost host(64, 32, 3, {0});
    host.track[0] = 60;
    ASSERT_EQ(host.process(1, 64, 32), 1);
    ASSERT_EQ(host.info.ycp_edit, host.temp.data());
    ASSERT_GT(count_luma_changes(host.temp.data(), host.frames[1].data(), 64, 64, 32), 0);
    from_own_record = host.temp;
  }

  FakeHost host(64, 32, 3, {0}, FilterRecord::DESCRIPTOR_ITSELF);
  host.track[0] = 60;
  ASSERT_EQ(static_cast<const void*>(host.filter()), static_cast<const void*>(GetFilterTable()));
  ASSERT_EQ(host.process(1, 64, 32), 1);
  EXPECT_EQ(host.calls, (std::vector<ServiceCall>{cache_set_up(64, 32), fetch(0), fetch(2)}));
  ASSERT_EQ(host.info.ycp_edit, host.temp.data());
  EXPECT_EQ(count_luma_changes(host.temp.data(), from_own_record.data(), 64, 64, 32), 0);
}

// A different trackbar value in the record changes the result: the values really come from there.
TEST_F(FilterRecords, TrackbarsAreReadFromTheRecordHandedIn) {
  FakeHost host(64, 32, 3, {0}, FilterRecord::DESCRIPTOR_ITSELF);
  host.track[0] = 400;  // above every horizontal difference of the dotted frame
  ASSERT_EQ(host.process(1, 64, 32), 1);
  EXPECT_EQ(count_luma_changes(host.temp.data(), host.frames[1].data(), 64, 64, 32), 0);
}

}  // namespace
}  // namespace test
