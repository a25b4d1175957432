/*
 * Tests property animation on the loop's virtual clock, first on plain doubles and then on display
 * objects. Each frame's Timers stage calls update, which writes new values through the properties'
 * setters. A tween may be bound to a target, which allows cancelling by target and drops the tween
 * when the target is gone. The cases differ mainly in how a tween ends: completed, cancelled or
 * dropped.
 */
#include "engine/core/tweens.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/loop.h"
#include "engine/display/group.h"
#include "engine/display/tween_props.h"

namespace {
struct Clocked {
  engine::Loop loop;
  engine::Tweens tweens{[this] { return loop.nowMs(); }};
  Clocked() {
    loop.addStageHook(engine::FrameStage::Timers, [this](double) { tweens.update(); });
  }
  // Advances in whole frames; the tolerance keeps rounding from adding one.
  void runMs(double ms) {
    const double end = loop.nowMs() + ms;
    while (loop.nowMs() + 1e-9 < end) loop.runFrame();
  }
};

// Getter and setter both hold a reference to v, so the variable has to outlive the tween.
engine::TweenProperty prop(double& v, double to) {
  return {[&v] { return v; }, [&v](double n) { v = n; }, to};
}
}  // namespace

TEST(Tweens, MovesFromTheValueAtStartAfterTheDelayWithTheEasing) {
  Clocked c;
  double v = 10;
  bool started = false, done = false;
  engine::TweenDef d;
  d.timeMs = 1000;
  d.delayMs = 500;
  d.easing = engine::easing::inQuad;
  d.onStart = [&] { started = true; };
  d.onComplete = [&] { done = true; };
  // The empty first argument means no target, and such a tween is not mistaken for one whose
  // target has died.
  c.tweens.to({}, {prop(v, 110)}, d);
  c.runMs(250);
  v = 20;  // changed during the delay: the tween starts from here
  c.runMs(250);
  EXPECT_TRUE(started);
  c.runMs(500);  // half way: inQuad gives a quarter
  // Half of the time gives 0.5 * 0.5 = 0.25 of the way from 20 to 110, which is 42.5.
  EXPECT_NEAR(v, 20 + 90 * 0.25, 1e-9);
  EXPECT_FALSE(done);
  c.runMs(600);
  // The 600 ms overshoot the 500 left, yet v lands on the end value itself.
  EXPECT_DOUBLE_EQ(v, 110);
  EXPECT_TRUE(done);
}

TEST(Tweens, PauseResumeAndCancelCallsOnCancelNotOnComplete) {
  Clocked c;
  double v = 0;
  int completed = 0, cancelled = 0;
  engine::TweenDef d;
  d.timeMs = 1000;
  d.onComplete = [&] { ++completed; };
  d.onCancel = [&] { ++cancelled; };
  auto id = c.tweens.to({}, {prop(v, 100)}, d);
  c.runMs(500);
  EXPECT_NEAR(v, 50, 1e-9);
  EXPECT_TRUE(c.tweens.pause(id));
  c.runMs(2000);
  EXPECT_NEAR(v, 50, 1e-9);
  c.tweens.resume(id);
  c.runMs(250);
  // The 2000 ms spent paused do not count: 500 + 250 ms of running time give 75.
  EXPECT_NEAR(v, 75, 1e-9);
  EXPECT_TRUE(c.tweens.cancel(id));
  c.runMs(1000);
  EXPECT_NEAR(v, 75, 1e-9);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(c.tweens.cancel(id));
}

TEST(Tweens, CancelTargetStopsOnlyThatTargetsTweens) {
  Clocked c;
  engine::Group root;
  auto* a = root.make<engine::Group>();
  auto* b = root.make<engine::Group>();
  engine::TweenDef d;
  d.timeMs = 1000;
  engine::tweenTo(c.tweens, *a, {{engine::Prop::X, 100}, {engine::Prop::Alpha, 0}}, d);
  engine::tweenTo(c.tweens, *b, {{engine::Prop::Y, 100}}, d);
  c.runMs(500);
  // The liveness handle identifies the object, so both of its properties stop half way while b's
  // tween runs on.
  c.tweens.cancelTarget(a->liveness());
  c.runMs(1000);
  EXPECT_NEAR(a->x(), 50, 1e-9);
  EXPECT_NEAR(a->alpha(), 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(b->y(), 100);
}

// The object is freed while its tween, a completion callback and a timer
// still point at it; nothing may touch it afterwards (run under ASan to see
// a use-after-free rather than a lucky read).
TEST(Tweens, TweenOfARemovedObjectIsDroppedWithoutCallbacks) {
  Clocked c;
  engine::Group root;
  auto* obj = root.make<engine::Group>();
  bool completed = false, cancelled = false;
  engine::TweenDef d;
  d.timeMs = 1000;
  d.onComplete = [&] { completed = true; };
  d.onCancel = [&] { cancelled = true; };
  auto id = engine::tweenTo(c.tweens, *obj, {{engine::Prop::Rotation, 90}, {engine::Prop::XScale, 3}}, d);
  c.runMs(300);
  obj->removeSelf();
  c.runMs(2000);
  // Losing the target is not a cancel, so onCancel stays silent as well as onComplete.
  EXPECT_FALSE(completed);
  EXPECT_FALSE(cancelled);
  EXPECT_FALSE(c.tweens.isActive(id));
  EXPECT_EQ(c.tweens.activeCount(), 0u);
  EXPECT_EQ(root.numChildren(), 0);
}

TEST(Tweens, FromStartsAtTheGivenValueAndReturns) {
  Clocked c;
  double v = 5;
  engine::TweenDef d;
  d.timeMs = 100;
  c.tweens.from({}, {prop(v, 0)}, d);
  // The jump to the given value happens in the call, before a frame runs; the value v had before,
  // 5, becomes the end.
  EXPECT_DOUBLE_EQ(v, 0);
  c.runMs(200);
  EXPECT_DOUBLE_EQ(v, 5);
}
