// The search's simulation on the classic table: it reports what the real
// table does with the same stroke, and it never strikes with a bad value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/modes/opponent/classic_simulator.h"

namespace {

using game::opponent::Vec;

game::table::TableGeometry geometry() { return game::table::makeTableGeometry(480, 320); }

// A ball between the cue ball and pocket 1, all three on the line the
// pocket's mouth faces (the corner's 45° diagonal).
game::opponent::Layout straightIntoPocketOne(const game::opponent::TableShape& s, double ballOut = 60,
                                             double cueOut = 120) {
  const Vec p = s.pockets[0];
  const Vec in = game::opponent::unit(Vec{1, 1});
  game::opponent::Layout l;
  l.balls.push_back({3, p + ballOut * in});
  l.balls.push_back({11, s.centre + Vec{40, 40}});
  l.cue = p + cueOut * in;
  return l;
}

TEST(ClassicSimulator, StraightShotFallsAndIsReported) {
  game::opponent::ClassicSimulator sim(geometry(), game::table::TableSetup::eightBall());
  const game::opponent::Layout l = straightIntoPocketOne(sim.shape());
  const double towardsPocket = game::opponent::angleOf(sim.shape().pockets[0] - l.cue);
  // Softly: a firm straight shot on this table sends the cue ball in after it.
  const game::opponent::Outcome o = sim.simulate(l, {towardsPocket, 0.2, 0, 0}, game::opponent::Until::AtRest);
  EXPECT_EQ(o.firstHit, 3);
  ASSERT_TRUE(o.firstHitKnown);
  EXPECT_NEAR(game::opponent::angleDiff(o.firstHitDeparture, towardsPocket), 0, 0.5);
  EXPECT_EQ(o.potted, std::vector<int>{3});
  EXPECT_FALSE(o.cuePocketed);
  EXPECT_EQ(o.after.find(3), nullptr);
  ASSERT_NE(o.after.find(11), nullptr);
  // A ball nobody touched stays where it was (to the float the physics keeps).
  EXPECT_NEAR(o.after.find(11)->pos.x, l.balls[1].pos.x, 1e-3);
  EXPECT_NEAR(o.after.find(11)->pos.y, l.balls[1].pos.y, 1e-3);
  EXPECT_FALSE(o.stoppedEarly);
}

TEST(ClassicSimulator, FirstContactStopsAtTheContact) {
  game::opponent::ClassicSimulator sim(geometry(), game::table::TableSetup::eightBall());
  const game::opponent::Layout l = straightIntoPocketOne(sim.shape());
  const double towardsPocket = game::opponent::angleOf(sim.shape().pockets[0] - l.cue);
  const game::opponent::Outcome quick =
      sim.simulate(l, {towardsPocket, 0.4, 0, 0}, game::opponent::Until::FirstContact);
  const game::opponent::Outcome full = sim.simulate(l, {towardsPocket, 0.4, 0, 0}, game::opponent::Until::AtRest);
  EXPECT_EQ(quick.firstHit, 3);
  EXPECT_TRUE(quick.stoppedEarly);
  EXPECT_LT(quick.steps, full.steps);
  EXPECT_NEAR(quick.firstHitDeparture, full.firstHitDeparture, 1e-9);
}

TEST(ClassicSimulator, StopCallbackEndsTheShotOnceDecided) {
  game::opponent::ClassicSimulator sim(geometry(), game::table::TableSetup::eightBall());
  const game::opponent::Layout l = straightIntoPocketOne(sim.shape());
  const double towardsPocket = game::opponent::angleOf(sim.shape().pockets[0] - l.cue);
  int asked = 0;
  const game::opponent::Outcome o = sim.simulate(l, {towardsPocket, 0.4, 0, 0}, game::opponent::Until::AtRest,
                                                 [&](const game::opponent::Outcome& so_far) {
                                                   ++asked;
                                                   return !so_far.potted.empty();
                                                 });
  EXPECT_GE(asked, 1);
  EXPECT_TRUE(o.stoppedEarly);
  EXPECT_EQ(o.potted, std::vector<int>{3});
}

// The shot chosen is the shot played: the same stroke on a real table from
// the same layout gives the same contact, pots and resting places.
TEST(ClassicSimulator, AgreesWithTheRealTable) {
  const game::table::TableGeometry g = geometry();
  game::opponent::ClassicSimulator sim(g, game::table::TableSetup::eightBall());
  const game::opponent::Layout l = straightIntoPocketOne(sim.shape(), 90, 200);
  struct Stroke {
    double turn, power, side;
  };
  for (const Stroke k : {Stroke{0, 0.5, 0}, Stroke{4, 0.8, 0}, Stroke{-7, 0.3, 1}, Stroke{20, 1.0, -1}}) {
    const game::opponent::Strike s{game::opponent::angleOf(sim.shape().pockets[0] - l.cue) + k.turn, k.power, k.side,
                                   0};
    const game::opponent::Outcome o = sim.simulate(l, s, game::opponent::Until::AtRest);

    game::table::Table t(g, {.sinkOnPocket = true});
    game::table::TableSetup setup;
    setup.rack = game::table::RackKind::Empty;
    for (const game::opponent::BallAt& b : l.balls)
      setup.spots.push_back({b.number, {b.pos.x, b.pos.y}, game::table::ballTypeName(b.number)});
    setup.cueBall = game::table::Point{l.cue.x, l.cue.y};
    t.setUp(setup);
    for (int i = 0; i < 30; ++i) t.step();  // the table has stood a while before the stroke
    (void)t.events();
    ASSERT_TRUE(game::opponent::strikeClassic(t, s));
    int firstHit = 0;
    std::vector<int> potted;
    bool cuePocketed = false;
    while (!t.shotOver()) {
      t.step();
      for (const game::table::TableEvent& e : t.events()) {
        if (e.kind == game::table::TableEventKind::CueBallHit && firstHit == 0) firstHit = e.ball;
        if (e.kind == game::table::TableEventKind::BallPocketed) potted.push_back(e.ball);
        if (e.kind == game::table::TableEventKind::CueBallPocketed) cuePocketed = true;
      }
    }
    EXPECT_EQ(o.firstHit, firstHit) << "turn " << k.turn;
    EXPECT_EQ(o.potted, potted) << "turn " << k.turn;
    EXPECT_EQ(o.cuePocketed, cuePocketed) << "turn " << k.turn;
    const game::opponent::Layout real = game::opponent::layoutOf(t);
    ASSERT_EQ(o.after.balls.size(), real.balls.size());
    if (!cuePocketed) {
      EXPECT_LT(game::opponent::distance(o.after.cue, real.cue), 3.0) << "turn " << k.turn;
    }
    for (std::size_t i = 0; i < real.balls.size(); ++i)
      EXPECT_LT(game::opponent::distance(o.after.balls[i].pos, real.balls[i].pos), 3.0) << "turn " << k.turn;
  }
}

TEST(ClassicShape, MatchesTheTableGeometry) {
  const game::table::TableGeometry g = geometry();
  const game::opponent::TableShape s = game::opponent::classicShape(g);
  for (const game::table::Pocket& p : g.pockets)
    EXPECT_EQ(s.pockets[static_cast<std::size_t>(p.index - 1)], (Vec{p.centre.x, p.centre.y}));
  EXPECT_EQ(s.ballRadius, g.ballRadius);
  // The cue ball sent hard into the left cushion from the middle comes no
  // nearer to it than the rectangle says, and gets near: on cushions that
  // keep the engine's threshold, so that it stops against the rail rather
  // than coming back off it.
  game::table::TableSetup stopsAtTheRail = game::table::TableSetup::eightBall();
  stopsAtTheRail.cushionsBounceAtAnySpeed = false;
  game::opponent::ClassicSimulator sim(g, stopsAtTheRail);
  game::opponent::Layout alone;
  alone.cue = {s.left + 30, s.centre.y};
  const game::opponent::Outcome slow = sim.simulate(alone, {180, 0.08, 0, 0}, game::opponent::Until::AtRest);
  EXPECT_GE(slow.after.cue.x, s.left - 0.5);
  EXPECT_LE(slow.after.cue.x, s.left + 30);
  // A full stroke's speed, as measured: the cloth stops it after speed / slowing units.
  const double reach = s.fullStrokeSpeed * 0.1 / s.slowingPerUnit;
  alone.cue = {s.left + 10, s.centre.y};
  const game::opponent::Outcome run = sim.simulate(alone, {0, 0.1, 0, 0}, game::opponent::Until::AtRest);
  EXPECT_NEAR(run.after.cue.x - alone.cue.x, reach, 0.1 * reach);
}

TEST(Strike, SanitizedKeepsEveryFieldFiniteAndInRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (const game::opponent::Strike raw :
       {game::opponent::Strike{nan, nan, nan, nan}, game::opponent::Strike{inf, -inf, inf, -inf},
        game::opponent::Strike{-725, 7, -3, 3}, game::opponent::Strike{12.5, 0, 0, 0}}) {
    const game::opponent::Strike s = game::opponent::sanitized(raw);
    EXPECT_TRUE(s.direction >= 0 && s.direction < 360) << s.direction;
    EXPECT_TRUE(s.power > 0.05 && s.power <= 1) << s.power;
    EXPECT_TRUE(s.side >= -1 && s.side <= 1);
    EXPECT_TRUE(s.follow >= -1 && s.follow <= 1);
  }
  EXPECT_DOUBLE_EQ(game::opponent::sanitized({-725, 0.5, 0, 0}).direction, 355);
  EXPECT_DOUBLE_EQ(game::opponent::sanitized({12.5, 0.5, 0.25, 0}).side, 0.25);
}

}  // namespace
