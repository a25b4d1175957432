// The turn clock and the small effects, on a bare headless engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/backend/engine.h"
#include "engine/display/shapes.h"
#include "game/shell/constants.h"
#include "game/table/view/clock.h"
#include "game/table/view/my_effect.h"

namespace {

// Drives the clock and the small effects by running a fixed number of frames on an engine without
// a window, sixty frames to the second, and checks the state they leave. Recorder joins the
// clock's two outlets, the count callback and the timeout event, in one log stamped with loop
// time. Effects pairs the effects object with a circle whose rotation, alpha, scale and visibility
// are read back. Both own their engine, so timers and listeners do not pass from one test to the
// next.
engine::EngineConfig bare() {
  engine::EngineConfig c;
  c.headless = true;
  return c;
}

TEST(ClockFormat, HoursMinutesSeconds) {
  // 3725 is 1 h + 2 min + 5 s, and 360000 is 100 hours: the hours neither wrap at a day nor are
  // cut to two digits.
  struct Case {
    long long t;
    const char* text;
  } cases[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"}, {86399, "23:59:59"}, {360000, "100:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(game::Clock::format(c.t), c.text) << c.t;
}

// What a countdown did, second by second.
struct Recorder {
  // The order of these members matters: the clock uses the engine and root, and its callback
  // writes to the log, so all three are built before it and destroyed after it.
  engine::Engine engine{bare()};
  engine::Group& root = engine.stage().root();
  std::vector<std::pair<double, std::string>> log;  // (ms since start, what)
  game::Clock clock{engine, root, 13, "", [this](int n) {
                      log.push_back({engine.loop().nowMs(), "count" + std::to_string(n)});
                    }};
  double t0 = engine.loop().nowMs();
  Recorder() {
    engine.events().addListener(std::string(game::EVENT_CLOCK_TIMEOUT), [this](const nlohmann::json& p) {
      log.push_back({engine.loop().nowMs(), p.value("type", "")});
    });
  }
  std::vector<std::pair<double, std::string>> relative() const {
    auto out = log;
    for (auto& e : out) e.first -= t0;
    return out;
  }
};

TEST(ClockCountdown, TwelveSecondsAlertAtTwoSoundsAtSevenToElevenEndAtTwelve) {
  Recorder r;
  r.clock.countdown(12);
  // Three seconds more than the countdown needs, so a late extra entry would show in the size
  // check.
  r.engine.runFrames(60 * 15);
  // The alert at 2 s falls when 10 seconds are left, and count5 at 7 s when 5 are left.
  const std::vector<std::pair<double, std::string>> want = {
      {2000, "showClockAlert"}, {7000, "count5"},  {8000, "count4"},     {9000, "count3"},
      {10000, "count2"},        {11000, "count1"}, {12000, "countdown0"}};
  auto got = r.relative();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].second, want[i].second) << i;
    // The timer fires in the first frame whose time has reached it.
    EXPECT_NEAR(got[i].first, want[i].first, 17) << got[i].second;
  }
  EXPECT_FALSE(r.clock.running());
  EXPECT_EQ(r.clock.getTicks(), 0);
  EXPECT_EQ(r.clock.text().text(), "00:00:00");
}

TEST(ClockCountdown, EightSecondsNeverAlerts) {
  Recorder r;
  // Eight seconds start below the ten at which the alert comes.
  r.clock.countdown(8);
  r.engine.runFrames(60 * 10);
  std::vector<std::string> kinds;
  for (const auto& e : r.log) kinds.push_back(e.second);
  EXPECT_EQ(kinds, (std::vector<std::string>{"count5", "count4", "count3", "count2", "count1", "countdown0"}));
}

TEST(ClockCountUp, StartTwiceRunsOneTimerAndPauseHoldsTheTime) {
  Recorder r;
  r.clock.start();
  // A second timer would double the rate and give 6 instead of 3 below.
  r.clock.start();
  r.engine.runFrames(60 * 3 + 1);
  EXPECT_EQ(r.clock.getTicks(), 3);
  EXPECT_EQ(r.clock.text().text(), "00:00:03");
  r.clock.pause();
  r.engine.runFrames(60 * 5);
  EXPECT_EQ(r.clock.getTicks(), 3);
  r.clock.resume();
  r.engine.runFrames(60 * 2);
  EXPECT_EQ(r.clock.getTicks(), 5);
  r.clock.reset();
  EXPECT_EQ(r.clock.getTicks(), 0);
  EXPECT_EQ(r.clock.text().text(), "00:00:00");
  // Two more seconds at 0 show that reset also stops the timer.
  r.engine.runFrames(120);
  EXPECT_EQ(r.clock.getTicks(), 0);
}

TEST(ClockTicks, SetTicksRefusesZeroAndLeavesTheText) {
  Recorder r;
  try {
    r.clock.setTicks(0);
    FAIL() << "setTicks(0) accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "The tick must be greater than 0!");
  }
  // Count and text are set apart: setTicks leaves the text alone, and setInitTime leaves the count
  // alone.
  r.clock.setTicks(42);
  EXPECT_EQ(r.clock.getTicks(), 42);
  EXPECT_EQ(r.clock.text().text(), "00:00:00");
  r.clock.setInitTime(3725);
  EXPECT_EQ(r.clock.text().text(), "01:02:05");
  EXPECT_EQ(r.clock.getTicks(), 42);
}

struct Effects {
  engine::Engine engine{bare()};
  game::MyEffect fx{engine};
  engine::Circle* target = engine.stage().root().make<engine::Circle>(10);
};

TEST(MyEffectJitter, CountFourGivesSixSwingsEndingAtZero) {
  Effects e;
  // Each swing goes through positive and then negative angles; count the
  // turns from one to the other and when the rotation settles.
  int swings = 0, settledAt = -1;
  // Keeps the last non-zero sign, so a frame at exactly 0 between two negative angles is not
  // counted as a new swing.
  bool negative = false;
  game::EffectOptions o;
  o.count = 4;
  e.fx.jitter(*e.target, o);
  for (int i = 0; i < 60; ++i) {
    e.engine.runFrame();
    const double r = e.target->rotation();
    if (r < 0 && !negative) ++swings;
    if (r != 0) negative = r < 0;
    // The first frames are skipped because the rotation may still be 0 there.
    if (r == 0 && settledAt < 0 && i > 2) settledAt = i;
  }
  EXPECT_EQ(swings, 6);
  EXPECT_EQ(e.target->rotation(), 0);
  // Six swings of 60 ms: settled after about 360 ms (22 frames), not before.
  EXPECT_GE(settledAt, 20);
  EXPECT_LE(settledAt, 24);
}

TEST(MyEffectFade, SecondPulseStopsTheFirstWhereItIs) {
  Effects e;
  auto* other = e.engine.stage().root().make<engine::Circle>(5);
  e.target->setAlpha(0);
  other->setAlpha(0);
  e.fx.fadeInOut(*e.target);
  e.engine.runFrames(18);  // 300 ms into the first fade-in
  // A value well between 0 and 1 shows a pulse cut short, not finished; the exact comparison later
  // shows that nothing moves it any more.
  const double frozen = e.target->alpha();
  EXPECT_GT(frozen, 0.2);
  EXPECT_LT(frozen, 0.8);
  e.fx.fadeInOut(*other);
  e.engine.runFrames(30);
  EXPECT_EQ(e.target->alpha(), frozen);
  EXPECT_GT(other->alpha(), 0.5);
  // count 2: four pulses of 1.2 s, then alpha 0 and the slot empty.
  e.engine.runFrames(60 * 5);
  EXPECT_EQ(other->alpha(), 0);
  EXPECT_EQ(e.fx.fadeTrans(), 0);
}

TEST(MyEffectMisc, BlinkNeedsATargetScalingNeedsOptionsBubbleEndsAtOne) {
  Effects e;
  EXPECT_THROW(
      {
        try {
          // EXPECT_THROW checks only the type, so the inner handler checks the message and throws
          // again.
          e.fx.blink(nullptr);
        } catch (const std::invalid_argument& ex) {
          EXPECT_STREQ(ex.what(), "The target should not be nil!");
          throw;
        }
      },
      std::invalid_argument);
  e.target->setScale(1, 1);
  e.fx.scaling(e.target, nullptr);
  EXPECT_EQ(e.target->xScale(), 1);
  bool called = false;
  game::EffectOptions o;
  o.callback = [&] { called = true; };
  e.fx.scaling(e.target, &o);
  EXPECT_DOUBLE_EQ(e.target->xScale(), 0.8);
  e.engine.runFrames(8);
  EXPECT_DOUBLE_EQ(e.target->xScale(), 1);
  EXPECT_TRUE(called);

  bool done = false;
  o.listener = [&] { done = true; };
  e.target->setVisible(false);
  e.fx.bubble(*e.target, o);
  EXPECT_TRUE(e.target->isVisible());
  EXPECT_DOUBLE_EQ(e.target->xScale(), 0.2);
  e.engine.runFrames(18);  // the end of the first step, up to 1.3
  EXPECT_GT(e.target->xScale(), 1);
  e.engine.runFrames(60);
  EXPECT_TRUE(done);
  EXPECT_DOUBLE_EQ(e.target->xScale(), 1);

  // At 100 ms the first switch has hidden the target by frame 7 (117 ms), and the second has shown
  // it again by frame 13 (217 ms).
  const auto id = e.fx.blink(e.target, [] {
    game::EffectOptions b;
    b.interval = 100;
    return b;
  }());
  e.engine.runFrames(7);
  EXPECT_FALSE(e.target->isVisible());
  e.engine.runFrames(6);
  EXPECT_TRUE(e.target->isVisible());
  e.engine.timers().cancel(id);
}

}  // namespace
