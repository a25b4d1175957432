#include <gtest/gtest.h>

#include "game/table/sim/rest_watch.h"
#include "game/table/sim/table.h"

namespace {

constexpr double kFrame = 1000.0 / 60.0;

// Frames until the watch fires, given whether the table is asleep at each check.
int framesToFire(game::table::RestWatch& w, const std::function<bool(int check)>& asleepAt, int limit = 1000) {
  for (int f = 1; f <= limit; ++f)
    if (w.advance(kFrame, [&] { return asleepAt(w.checks()); })) return f;
  return -1;
}

TEST(RestWatch, NeverChecksBeforeOneSecond) {
  game::table::RestWatch w;
  w.start();
  int asked = 0;
  for (int f = 1; f < 60; ++f) {
    EXPECT_FALSE(w.advance(kFrame, [&] { return ++asked, true; })) << f;
  }
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(w.advance(kFrame, [&] { return ++asked, true; }));
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(w.running());
}

TEST(RestWatch, ChecksEverySecondUntilAsleep) {
  game::table::RestWatch w;
  w.start();
  // Asleep only from the third check on.
  EXPECT_EQ(framesToFire(w, [](int check) { return check >= 3; }), 180);
  EXPECT_EQ(w.checks(), 3);
  // Stopped: no more checks.
  EXPECT_FALSE(w.advance(5000, [] { return true; }));
}

TEST(RestWatch, PausedTimeDoesNotCount) {
  game::table::RestWatch w;
  w.start();
  for (int f = 0; f < 30; ++f) w.advance(kFrame, [] { return true; });
  w.pause();
  EXPECT_FALSE(w.advance(10000, [] { return true; }));
  w.resume();
  EXPECT_EQ(framesToFire(w, [](int) { return true; }), 30);
}

TEST(RestWatch, RestartBeginsAFreshSecondAndCancelStops) {
  game::table::RestWatch w;
  w.start();
  for (int f = 0; f < 50; ++f) w.advance(kFrame, [] { return false; });
  w.start();
  EXPECT_EQ(framesToFire(w, [](int) { return true; }), 60);
  w.start();
  w.cancel();
  EXPECT_FALSE(w.advance(2000, [] { return true; }));
}

// A shot that is asleep well within the first second still waits for the
// check at 1000 ms.
TEST(RestWatchOnTable, QuickRestStillWaitsOneSecond) {
  game::table::Table t(game::table::makeTableGeometry(568, 320));
  t.setUp(game::table::TableSetup::eightBall());
  // Let the rack settle and sleep.
  int guard = 0;
  while (!t.allAsleep() && ++guard < 2000) t.step();
  ASSERT_TRUE(t.allAsleep());
  t.events();
  // A zero push only wakes the cue ball, which sleeps again in half a second.
  ASSERT_TRUE(t.strikeWithForce({0, 0}));
  const auto start = t.frame();
  std::int64_t asleepAt = -1, restAt = -1;
  for (int f = 0; f < 200 && restAt < 0; ++f) {
    t.step();
    if (asleepAt < 0 && t.allAsleep()) asleepAt = t.frame() - start;
    for (const auto& e : t.events())
      if (e.kind == game::table::TableEventKind::AtRest) restAt = e.frame - start;
  }
  ASSERT_GT(asleepAt, 0);
  EXPECT_LT(asleepAt, 60);
  EXPECT_EQ(restAt, 60);
  EXPECT_TRUE(t.shotOver());
}

}  // namespace
