/*
 * Tests delayed and repeating callbacks against the loop's virtual clock. The helper joins a Loop
 * and a Timers object: each frame moves the clock and its Timers stage calls update, which fires
 * what is due. Tests then run a stretch of virtual time and look at the recorded times or counts.
 */
#include "engine/core/timers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/loop.h"

namespace {
struct Clocked {
  engine::Loop loop;
  // Declared after loop, since its clock function reads loop.
  engine::Timers timers{[this] { return loop.nowMs(); }};
  Clocked() {
    loop.addStageHook(engine::FrameStage::Timers, [this](double) { timers.update(); });
  }
  // Runs whole frames until the time is reached. The small tolerance in the loop condition keeps a
  // rounding error from adding an extra frame.
  void runMs(double ms) {
    const double end = loop.nowMs() + ms;
    while (loop.nowMs() + 1e-9 < end) loop.runFrame();
  }
};
}  // namespace

TEST(Timers, FiresAfterItsDelayOnTheFirstFrameThatReachesIt) {
  Clocked c;
  std::vector<double> at;
  c.timers.performWithDelay(100, [&](const engine::Timers::Event& e) { at.push_back(e.timeMs); });
  c.runMs(1000);
  ASSERT_EQ(at.size(), 1u);
  // 100 ms is between frames 6 (100.0) -> fires exactly at 100.
  EXPECT_NEAR(at[0], 100.0, 1e-9);
}

TEST(Timers, RepeatCountAndForever) {
  struct Case {
    int iterations;
    double runMs;
    int expected;
  };
  // Both 0 and -1 repeat without end, giving 1000 / 100 = 10 calls; positive values stop after
  // that many.
  for (const Case k : {Case{3, 2000, 3}, Case{0, 1000, 10}, Case{-1, 1000, 10}, Case{1, 1000, 1}}) {
    Clocked c;
    int count = 0, lastCount = 0;
    c.timers.performWithDelay(
        100,
        [&](const engine::Timers::Event& e) {
          ++count;
          lastCount = e.count;
        },
        k.iterations);
    c.runMs(k.runMs);
    EXPECT_EQ(count, k.expected) << "iterations " << k.iterations;
    // Event::count starts at 1, so the last one equals the number of calls.
    EXPECT_EQ(lastCount, k.expected);
  }
}

TEST(Timers, PauseKeepsTheRemainingTimeAndResumeContinuesIt) {
  Clocked c;
  std::vector<double> at;
  auto id = c.timers.performWithDelay(500, [&](const engine::Timers::Event& e) { at.push_back(e.timeMs); });
  c.runMs(200);
  // 200 of the 500 ms have passed, and pause returns the 300 ms left.
  EXPECT_NEAR(c.timers.pause(id), 300, 1e-6);
  EXPECT_EQ(c.timers.pause(id), -1);  // already paused
  c.runMs(1000);
  EXPECT_TRUE(at.empty());
  EXPECT_NEAR(c.timers.resume(id), 300, 1e-6);
  c.runMs(1000);
  ASSERT_EQ(at.size(), 1u);
  // Resumed at about 1200 ms with 300 ms to go, so it is due near 1500.
  EXPECT_NEAR(at[0], 1200 + 300, 17);  // within one frame
}

TEST(Timers, CancelStopsRepeatsAlsoFromInsideTheCallback) {
  Clocked c;
  int count = 0;
  engine::Timers::TimerId id = 0;
  id = c.timers.performWithDelay(
      50,
      [&](const engine::Timers::Event& e) {
        ++count;
        // The id is captured by reference because it is assigned after the lambda is created.
        if (e.count == 2) c.timers.cancel(id);
      },
      0);
  c.runMs(1000);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(c.timers.cancel(id));
  EXPECT_FALSE(c.timers.isActive(id));
}

TEST(Timers, TimerOfARemovedOwnerNeverFires) {
  Clocked c;
  auto owner = std::make_shared<int>(5);
  int* raw = owner.get();
  int fired = 0;
  // The callback reads through a raw pointer, so one call after the owner's release would read
  // freed memory. Passing owner ties the timer to it without keeping it alive.
  c.timers.performWithDelay(
      100, [&, raw](const engine::Timers::Event&) { fired += *raw; }, 0, owner);
  c.runMs(150);
  EXPECT_EQ(fired, 5);
  owner.reset();
  c.runMs(1000);
  EXPECT_EQ(fired, 5);
  EXPECT_EQ(c.timers.activeCount(), 0u);
}
