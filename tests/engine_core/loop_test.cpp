/*
 * Exercises the frame loop by hooking lambdas onto its stages, running frames by hand and checking
 * order, clock and hook lifetime. Time is virtual: it moves by a fixed step per frame, so the
 * expected values do not depend on how fast the machine is. Hooks are addressed by the id returned
 * on registration.
 */
#include "engine/core/loop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using engine::FrameStage;
using engine::Loop;

TEST(Loop, RunsStagesInFixedOrderWhateverTheOrderOfRegistration) {
  Loop loop;
  std::vector<std::string> seen;
  // Listed out of running order on purpose, so a loop that merely followed registration order
  // would fail.
  const std::pair<FrameStage, const char*> stages[] = {
      {FrameStage::Draw, "draw"},    {FrameStage::Network, "net"},      {FrameStage::Collisions, "coll"},
      {FrameStage::Physics, "phys"}, {FrameStage::EnterFrame, "enter"}, {FrameStage::Timers, "timers"},
      {FrameStage::Input, "input"}};
  for (auto [s, name] : stages) loop.addStageHook(s, [&seen, n = std::string(name)](double) { seen.push_back(n); });
  loop.runFrame();
  EXPECT_EQ(seen, (std::vector<std::string>{"input", "timers", "enter", "phys", "coll", "net", "draw"}));
}

TEST(Loop, VirtualClockAdvancesOneSixtiethPerFrameWithoutDrift) {
  Loop loop;
  double dtSeen = 0;
  loop.addStageHook(FrameStage::Physics, [&](double dt) { dtSeen = dt; });
  for (int i = 0; i < 600; ++i) loop.runFrame();
  EXPECT_DOUBLE_EQ(dtSeen, 1.0 / 60.0);
  // 600 frames at 1000/60 ms make 10000 ms. EXPECT_DOUBLE_EQ allows just 4 units in the last
  // place, so the rounding error of a step added 600 times could show here.
  EXPECT_DOUBLE_EQ(loop.nowMs(), 10000.0);
  EXPECT_EQ(loop.frameCount(), 600);
}

TEST(Loop, HooksMayAddAndRemoveHooksWhileAFrameRuns) {
  Loop loop;
  int selfRemoving = 0, added = 0, victim = 0;
  Loop::HookId victimId = 0;
  Loop::HookId selfId = 0;
  selfId = loop.addStageHook(FrameStage::Input, [&](double) {
    ++selfRemoving;
    loop.removeStageHook(selfId);
    loop.removeStageHook(victimId);
    loop.addStageHook(FrameStage::Input, [&](double) { ++added; });
  });
  victimId = loop.addStageHook(FrameStage::Input, [&](double) { ++victim; });
  loop.runFrame();
  EXPECT_EQ(selfRemoving, 1);
  EXPECT_EQ(victim, 0);  // removed before its turn in the same frame
  EXPECT_EQ(added, 0);   // added hooks start next frame
  loop.runFrame();
  loop.runFrame();
  EXPECT_EQ(selfRemoving, 1);
  // The hook was added once, during frame 1, so it runs in frames 2 and 3.
  EXPECT_EQ(added, 2);
}

TEST(Loop, AHookThatThrowsLeavesTheLoopUsable) {
  Loop loop;
  int after = 0;
  Loop::HookId bad = loop.addStageHook(FrameStage::Input, [](double) { throw std::runtime_error("boom"); });
  loop.addStageHook(FrameStage::Draw, [&](double) { ++after; });
  EXPECT_THROW(loop.runFrame(), std::runtime_error);
  EXPECT_FALSE(loop.inFrame());
  loop.removeStageHook(bad);  // outside a frame: removed at once
  loop.runFrame();
  // The throw came in Input, before Draw was reached, so the one count is from the second frame.
  EXPECT_EQ(after, 1);
}
