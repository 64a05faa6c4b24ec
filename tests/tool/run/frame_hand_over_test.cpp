// The frame hand-over of the threaded run driven by hand, one move at a time, so that each rule is
// seen without any timing: the jobs come in the order of the frames and only once their inputs are
// there, a written frame keeps its slot while the frame after it is still filtered, and the end of a
// clip cuts the frames left into stripes.
#include "tool/run/frame_hand_over.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace {

using tool::FrameHandOver;
using tool::FrameJob;
using tool::FrameState;

std::string state_name(std::optional<FrameState> state) { return state ? tool::frame_state_name(*state) : "not held"; }

void read(FrameHandOver& hand_over, int64_t n) {
  ASSERT_TRUE(hand_over.take_slot(n));
  hand_over.read_done(n);
}

// The next job, which must be the one expected.
void expect_job(FrameHandOver& hand_over, FrameJob::Kind kind, int64_t frame, int32_t stripe = 0, int32_t stripes = 1) {
  FrameJob job{};
  ASSERT_TRUE(hand_over.next_job(job));
  EXPECT_EQ(job.kind, kind);
  EXPECT_EQ(job.frame, frame);
  if (kind == FrameJob::Kind::filter) {
    EXPECT_EQ(job.stripe, stripe);
    EXPECT_EQ(job.stripes, stripes);
  }
}

void make_and_write(FrameHandOver& hand_over, int64_t n) {
  hand_over.made(n);
  ASSERT_EQ(hand_over.next_to_write(n, std::chrono::milliseconds(0)), FrameHandOver::Turn::write);
  hand_over.written(n);
}

TEST(FrameHandOver, KeepsAWrittenFrameUntilTheFrameAfterItIsMade) {
  FrameHandOver hand_over(4, 1, 1);
  for (int64_t n = 0; n < 4; ++n) read(hand_over, n);
  EXPECT_EQ(state_name(hand_over.state_of(3)), "read");
  EXPECT_EQ(state_name(hand_over.state_of(4)), "not held");

  expect_job(hand_over, FrameJob::Kind::convert, 0);
  EXPECT_EQ(state_name(hand_over.state_of(0)), "converting");
  hand_over.converted(0);
  // Frame 0 waits for the luma of frame 1, which it compares with.
  expect_job(hand_over, FrameJob::Kind::convert, 1);
  hand_over.converted(1);
  expect_job(hand_over, FrameJob::Kind::filter, 0);
  EXPECT_EQ(state_name(hand_over.state_of(0)), "filtering");
  EXPECT_TRUE(hand_over.stripe_done(0));
  EXPECT_EQ(state_name(hand_over.state_of(0)), "making");
  EXPECT_EQ(hand_over.next_to_write(0, std::chrono::milliseconds(0)), FrameHandOver::Turn::not_yet);
  make_and_write(hand_over, 0);
  EXPECT_EQ(hand_over.next_to_write(1, std::chrono::milliseconds(0)), FrameHandOver::Turn::not_yet);

  // Written, but frame 1's filter and its making (the still-area stage) are still to read its luma.
  // (Freed, frame 1 could never be filtered: the moves below would wait for good.)
  ASSERT_EQ(state_name(hand_over.state_of(0)), "written");
  expect_job(hand_over, FrameJob::Kind::convert, 2);
  hand_over.converted(2);
  expect_job(hand_over, FrameJob::Kind::filter, 1);
  EXPECT_EQ(state_name(hand_over.state_of(0)), "written");
  EXPECT_TRUE(hand_over.stripe_done(1));
  EXPECT_EQ(state_name(hand_over.state_of(0)), "written");
  hand_over.made(1);
  EXPECT_EQ(state_name(hand_over.state_of(0)), "free");
  // The slot goes to frame 4.
  read(hand_over, 4);
  EXPECT_EQ(state_name(hand_over.state_of(0)), "not held");
  EXPECT_EQ(state_name(hand_over.state_of(4)), "read");

  // Frame 1 written after frame 2 is made is free at once.
  expect_job(hand_over, FrameJob::Kind::convert, 3);
  hand_over.converted(3);
  expect_job(hand_over, FrameJob::Kind::filter, 2);
  EXPECT_TRUE(hand_over.stripe_done(2));
  hand_over.made(2);
  ASSERT_EQ(hand_over.next_to_write(1, std::chrono::milliseconds(0)), FrameHandOver::Turn::write);
  hand_over.written(1);
  EXPECT_EQ(state_name(hand_over.state_of(1)), "free");
  hand_over.close();
  FrameJob job{};
  EXPECT_FALSE(hand_over.next_job(job));
  EXPECT_FALSE(hand_over.take_slot(5));
}

TEST(FrameHandOver, CutsTheFramesLeftAtTheEndIntoStripes) {
  // Four workers, two frames: each frame in two stripes once the end is known.
  FrameHandOver hand_over(7, 4, 8);
  read(hand_over, 0);
  read(hand_over, 1);
  ASSERT_TRUE(hand_over.take_slot(2));
  hand_over.clip_ended(2);
  EXPECT_EQ(state_name(hand_over.state_of(2)), "free");

  expect_job(hand_over, FrameJob::Kind::convert, 0);
  expect_job(hand_over, FrameJob::Kind::convert, 1);
  hand_over.converted(1);
  hand_over.converted(0);
  expect_job(hand_over, FrameJob::Kind::filter, 0, 0, 2);
  expect_job(hand_over, FrameJob::Kind::filter, 0, 1, 2);
  expect_job(hand_over, FrameJob::Kind::filter, 1, 0, 4);
  EXPECT_FALSE(hand_over.stripe_done(0));
  EXPECT_TRUE(hand_over.stripe_done(0));
  make_and_write(hand_over, 0);
  // The last frame's filter still reads frame 0.
  ASSERT_EQ(state_name(hand_over.state_of(0)), "written");
  expect_job(hand_over, FrameJob::Kind::filter, 1, 1, 4);
  expect_job(hand_over, FrameJob::Kind::filter, 1, 2, 4);
  expect_job(hand_over, FrameJob::Kind::filter, 1, 3, 4);
  for (int s = 0; s < 3; ++s) EXPECT_FALSE(hand_over.stripe_done(1));
  EXPECT_TRUE(hand_over.stripe_done(1));
  // Its making still reads frame 0; once it is made, frame 0 is free, and no frame after the last
  // one keeps it.
  EXPECT_EQ(state_name(hand_over.state_of(0)), "written");
  make_and_write(hand_over, 1);
  EXPECT_EQ(state_name(hand_over.state_of(0)), "free");
  EXPECT_EQ(state_name(hand_over.state_of(1)), "free");
  EXPECT_EQ(hand_over.next_to_write(2, std::chrono::milliseconds(0)), FrameHandOver::Turn::end);
}

}  // namespace
