#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/shell/common.h"
#include "game/table/sim/table.h"

namespace {

using game::table::HitKind;
using game::table::Point;
using game::table::TableEventKind;

std::vector<game::table::TableEvent> runShot(game::table::Table& t, int limit = 6000) {
  std::vector<game::table::TableEvent> all;
  for (int f = 0; f < limit && !t.shotOver(); ++f) {
    t.step();
    for (const auto& e : t.events()) all.push_back(e);
  }
  return all;
}

std::vector<game::table::TableEvent> only(const std::vector<game::table::TableEvent>& events, TableEventKind k) {
  std::vector<game::table::TableEvent> out;
  std::copy_if(events.begin(), events.end(), std::back_inserter(out), [k](const auto& e) { return e.kind == k; });
  return out;
}

game::table::TableSetup withBalls(std::vector<game::table::BallSpot> spots, Point cue) {
  game::table::TableSetup s;
  s.rack = game::table::RackKind::Empty;
  s.spots = std::move(spots);
  s.cueBall = cue;
  return s;
}

// ---- ray queries and the aim path ----

class RayTest : public ::testing::Test {
 protected:
  game::table::Table t{game::table::makeTableGeometry(1160, 782)};  // scale 1
  Point c = t.geometry().centre;
};

TEST_F(RayTest, OwnSensorIsSkippedOtherBallsSensorWithinReachIsReported) {
  // Ball 1 at the centre shoots towards pocket 1; ball 2 lies beside that
  // line at a distance `off` (table units) half way along it.
  const Point pocket = t.geometry().pocket(1).centre;
  const double dx = pocket.x - c.x, dy = pocket.y - c.y;
  const double len = std::hypot(dx, dy);
  const Point along{dx / len, dy / len}, across{-dy / len, dx / len};
  const struct {
    double off;
    HitKind kind;
    int index;
  } cases[] = {{0, HitKind::AimSensor, 2},
               {20, HitKind::AimSensor, 2},
               {33.5, HitKind::AimSensor, 2},
               {34.5, HitKind::Pocket, 1},
               {60, HitKind::Pocket, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.off);
    const Point mid{c.x + along.x * len / 2 + across.x * k.off, c.y + along.y * len / 2 + across.y * k.off};
    t.setUp(withBalls({{1, c, "solid"}, {2, mid, "solid"}}, {c.x + 300, c.y}));
    const auto hit = t.rayCast(c, pocket);
    EXPECT_EQ(hit.kind, k.kind);
    EXPECT_EQ(hit.index, k.index);
  }
}

TEST_F(RayTest, NothingWithinThePathLengthDrawsNothing) {
  game::table::Table big(game::table::makeTableGeometry(3480, 2346));  // scale 3: the cushions are far away
  const Point centre = big.geometry().centre;
  big.setUp(withBalls({}, centre));
  EXPECT_FALSE(big.aimPath(90).hit);
  // The same aim on the unit table reaches the cushion.
  t.setUp(withBalls({}, c));
  EXPECT_TRUE(t.aimPath(90).hit);
}

TEST_F(RayTest, PathIntoAPocketHasNoBounceLine) {
  t.setUp(withBalls({}, c));
  // Shot upwards (stick below the ball) into the top middle pocket.
  const auto path = t.aimPath(90);
  ASSERT_TRUE(path.hit);
  EXPECT_EQ(path.kind, HitKind::Pocket);
  EXPECT_EQ(path.index, 3);
  EXPECT_FALSE(path.bounce);
  EXPECT_NEAR(path.to.y, c.y - 249 + 24, 1e-3);
}

TEST_F(RayTest, GhostBallStandsBesideTheTargetBall) {
  const Point ball{c.x - 200, c.y};
  t.setUp(withBalls({{1, ball, "solid"}}, c));
  const auto path = t.aimPath(0);  // stick on the right, shot to the left
  ASSERT_TRUE(path.hit);
  EXPECT_EQ(path.kind, HitKind::AimSensor);
  EXPECT_EQ(path.index, 1);
  // Where the cue ball's centre is as it touches: one diameter (34) from the ball.
  EXPECT_NEAR(path.to.x, ball.x + 34, 1e-3);
  EXPECT_NEAR(path.to.y, ball.y, 1e-3);
  ASSERT_TRUE(path.bounce);
  EXPECT_NEAR(path.bounceEnd.x, path.to.x + 32, 1e-3);
}

TEST_F(RayTest, CushionBounceMirrorsTheRay) {
  t.setUp(withBalls({}, c));
  // Shot up and to the left at 45° meets the top-left side cushion's face.
  const auto path = t.aimPath(45);
  ASSERT_TRUE(path.hit);
  EXPECT_EQ(path.kind, HitKind::Cushion);
  EXPECT_NEAR(path.to.y, c.y - 227 + 2, 1e-3);
  EXPECT_NEAR(path.bounceEnd.x - path.to.x, -32 / std::sqrt(2), 1e-4);
  EXPECT_NEAR(path.bounceEnd.y - path.to.y, 32 / std::sqrt(2), 1e-4);
}

// ---- shot watch ----

TEST(ShotWatch, BreakPocketsABallAndReportsItsEntrySpeed) {
  game::table::Table t(game::table::makeTableGeometry(568, 320));
  t.setUp(game::table::TableSetup::eightBall());
  const auto plan = t.strike(0, 1, 0);
  ASSERT_TRUE(plan.burst);
  const auto events = runShot(t);
  ASSERT_TRUE(t.shotOver());
  const auto pots = only(events, TableEventKind::BallPocketed);
  const auto sinks = only(events, TableEventKind::BallSinking);
  const auto sunk = only(events, TableEventKind::BallSunk);
  ASSERT_FALSE(pots.empty());
  ASSERT_EQ(sinks.size(), sunk.size());
  ASSERT_FALSE(sinks.empty());
  // The sink reads the speed the pocket event carried, at the same step.
  const auto firstPot = pots.front();
  EXPECT_GT(firstPot.speed, 0);
  EXPECT_EQ(sinks.front().ball, firstPot.ball);
  EXPECT_EQ(sinks.front().speed, firstPot.speed);
  EXPECT_EQ(sinks.front().frame, firstPot.frame);
  // 200 ms later, twelve frames, the body leaves the world.
  EXPECT_EQ(sunk.front().frame, firstPot.frame + 12);
  const auto ball = *t.ball(firstPot.ball);
  EXPECT_FALSE(ball.active);
  EXPECT_FALSE(ball.awake);
  EXPECT_TRUE(ball.hasTouched);
  // The cue ball's first contact was the apex ball 15.
  const auto hits = only(events, TableEventKind::CueBallHit);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits.front().ball, 15);
  EXPECT_TRUE(hits.front().first);
  EXPECT_EQ(t.hits().front(), 15);
  EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](const auto& e) { return e.first; }), 1);
  EXPECT_FALSE(only(events, TableEventKind::CushionHit).empty());
  EXPECT_EQ(only(events, TableEventKind::AtRest).size(), 1u);
  // Each hit comes right after the contact that makes the collision sound.
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind != TableEventKind::CueBallHit) continue;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(events[i - 1].kind, TableEventKind::CueBallContact);
    EXPECT_EQ(events[i - 1].with, game::table::ContactWith::Ball);
    EXPECT_EQ(events[i - 1].other, events[i].ball);
  }
}

TEST(ShotWatch, PocketEventSpeedIsTheBallsSpeedAsItEnters) {
  // Without the automatic sink the ball keeps its speed, so it can be read back.
  game::table::Table t(game::table::makeTableGeometry(580, 391), game::table::TableOptions{.sinkOnPocket = false});
  const Point pocket = t.geometry().pocket(1).centre;
  const Point ball{pocket.x + 60, pocket.y + 60};
  t.setUp(withBalls({{3, ball, "solid"}}, {ball.x + 30, ball.y + 30}));
  t.strike(45, 0.5, 0);  // along the diagonal, up and left
  for (int f = 0; f < 400; ++f) {
    t.step();
    for (const auto& e : t.events()) {
      if (e.kind != TableEventKind::BallPocketed) continue;
      const auto b = *t.ball(3);
      EXPECT_EQ(e.ball, 3);
      EXPECT_EQ(e.pocket, 1);
      EXPECT_EQ(e.speed, game::getVelocity(b.velocity.x, b.velocity.y));
      EXPECT_GT(e.speed, 50);
      // The contact begins when the centres come within (24 + 17) × s.
      EXPECT_LE(game::getDistance(b.position.x, b.position.y, pocket.x, pocket.y), 20.5 + 1e-3);
      EXPECT_TRUE(b.active);
      EXPECT_FALSE(b.hasTouched);
      return;
    }
  }
  FAIL() << "ball 3 never reached pocket 1";
}

TEST(ShotWatch, PocketedCueBallDriftsOnAndStaysInTheWorld) {
  game::table::Table t(game::table::makeTableGeometry(580, 391));
  const Point pocket = t.geometry().pocket(6).centre;
  t.setUp(withBalls({}, {pocket.x - 50, pocket.y - 50}));
  t.strike(225, 0.4, 0);  // down and to the right
  std::vector<game::table::TableEvent> pocketed;
  for (int f = 0; f < 200 && pocketed.empty(); ++f) {
    t.step();
    pocketed = only(t.events(), TableEventKind::CueBallPocketed);
  }
  ASSERT_FALSE(pocketed.empty());
  EXPECT_EQ(pocketed.front().pocket, 6);
  EXPECT_TRUE(pocketed.front().first);
  EXPECT_GT(pocketed.front().speed, 100);
  const auto cue = *t.ball(game::table::kCueBall);
  EXPECT_TRUE(cue.active);
  EXPECT_TRUE(cue.hasTouched);
  EXPECT_NEAR(cue.velocity.x, 1, 1e-4);
  EXPECT_NEAR(cue.velocity.y, 1, 1e-4);
  // It drifts until it sleeps; only then does the shot end.
  runShot(t);
  EXPECT_TRUE(t.shotOver());
  EXPECT_TRUE(t.ball(game::table::kCueBall)->active);
  EXPECT_GT(t.ball(game::table::kCueBall)->position.x, cue.position.x);
}

TEST(ShotWatch, CueBallMeetingTwoBallsAtOnceRecordsBoth) {
  game::table::Table t(game::table::makeTableGeometry(580, 391));
  const Point c = t.geometry().centre;
  // Two touching balls, the cue ball driven straight at the point between them.
  t.setUp(withBalls({{7, {c.x - 60, c.y - 8.5}, "solid"}, {12, {c.x - 60, c.y + 8.5}, "stripe"}}, c));
  t.strike(0, 0.6, 0);
  const auto hits = only(runShot(t), TableEventKind::CueBallHit);
  ASSERT_GE(hits.size(), 2u);
  EXPECT_EQ(hits[0].frame, hits[1].frame);
  EXPECT_NE(hits[0].ball, hits[1].ball);
  EXPECT_TRUE(hits[0].ball == 7 || hits[0].ball == 12);
  EXPECT_TRUE(hits[1].ball == 7 || hits[1].ball == 12);
  EXPECT_TRUE(hits[0].first);
  EXPECT_FALSE(hits[1].first);
  ASSERT_EQ(t.hits().size(), hits.size());
  EXPECT_EQ(t.hits()[0], hits[0].ball);
  EXPECT_EQ(t.hits()[1], hits[1].ball);
}

TEST(ShotWatch, AimSensorsHideOnStrikeAndComeBackOnlyOnBallsStillInPlay) {
  game::table::Table t(game::table::makeTableGeometry(568, 320));
  t.setUp(game::table::TableSetup::eightBall());
  t.strike(0, 1, 0);
  t.step();
  EXPECT_TRUE(t.aimSensorsHidden());
  const auto events = runShot(t);
  EXPECT_FALSE(t.aimSensorsHidden());
  const int potted = only(events, TableEventKind::BallSunk).front().ball;
  const auto gone = *t.ball(potted);
  // A ray through the sunk ball's last place does not stop at it: its
  // sensor stayed off the table and its body is out of the world.
  const Point from{gone.position.x + 40, gone.position.y};
  const auto hit = t.rayCast(from, {gone.position.x - 1, gone.position.y});
  EXPECT_FALSE(hit.kind == HitKind::AimSensor && hit.index == potted);
  EXPECT_FALSE(hit.kind == HitKind::ObjectBall && hit.index == potted);
  // A resting ball's sensor is back on it.
  const auto balls = t.balls();
  const auto still = std::find_if(balls.begin() + 1, balls.end(), [](const auto& b) { return b.active; });
  ASSERT_NE(still, balls.end());
  // From just outside its sensor, on the side of the table's centre.
  const double r = t.geometry().aimSensorRadius;
  const Point c = t.geometry().centre;
  const double d = game::getDistance(c.x, c.y, still->position.x, still->position.y);
  const Point start{still->position.x + (c.x - still->position.x) / d * (r + 3),
                    still->position.y + (c.y - still->position.y) / d * (r + 3)};
  const auto atStill = t.rayCast(start, still->position);
  EXPECT_EQ(atStill.kind, HitKind::AimSensor);
}

TEST(ShotWatch, TheSetUpChoosesTheSinkingDriftAndThePocketedCueBallsSpin) {
  // The online table: object balls drift on at (5, 5), the cue ball
  // without spin; every other table (1, 1) and a turn.
  struct Case {
    Point drift;
    double spin;
  } cases[] = {{{1, 1}, 1}, {{5, 5}, 0}};
  for (const Case& k : cases) {
    game::table::Table t(game::table::makeTableGeometry(580, 391));
    const Point c = t.geometry().centre;
    const Point pocket = t.geometry().pocket(1).centre;
    // The cue ball standing in the mouth of the first pocket.
    const double d = game::getDistance(c.x, c.y, pocket.x, pocket.y);
    const Point cue{pocket.x + (c.x - pocket.x) / d * 10, pocket.y + (c.y - pocket.y) / d * 10};
    game::table::TableSetup s = withBalls({{4, {c.x - 50, c.y}, "solid"}}, cue);
    s.sinkDrift = k.drift;
    s.cuePocketSpin = k.spin;
    t.setUp(s);
    t.sinkBall(4);
    t.step();
    const game::table::BallState sinking = *t.ball(4);
    EXPECT_NEAR(sinking.velocity.y / sinking.velocity.x, 1, 1e-9);
    game::table::Table ref(game::table::makeTableGeometry(580, 391));
    ref.setUp(withBalls({{4, {c.x - 50, c.y}, "solid"}}, cue));
    ref.sinkBall(4);
    ref.step();
    EXPECT_NEAR(sinking.velocity.x, ref.ball(4)->velocity.x * k.drift.x, 1e-6 * std::abs(sinking.velocity.x));

    bool pocketed = !only(t.events(), TableEventKind::CueBallPocketed).empty();
    for (int f = 0; f < 10 && !pocketed; ++f) {
      t.step();
      pocketed = !only(t.events(), TableEventKind::CueBallPocketed).empty();
    }
    ASSERT_TRUE(pocketed);
    if (k.spin == 0)
      EXPECT_EQ(t.ball(game::table::kCueBall)->angularVelocity, 0);
    else
      EXPECT_NE(t.ball(game::table::kCueBall)->angularVelocity, 0);
  }
}

TEST(ShotWatch, SinkingTwiceIsHandledOnce) {
  game::table::Table t(game::table::makeTableGeometry(580, 391));
  const Point c = t.geometry().centre;
  t.setUp(withBalls({{4, {c.x - 50, c.y}, "solid"}}, c));
  t.sinkBall(4);
  t.step();
  t.sinkBall(4);  // a second touch of the pocket sensor
  for (int f = 0; f < 20; ++f) t.step();
  const auto all = t.events();
  ASSERT_EQ(only(all, TableEventKind::BallSinking).size(), 1u);
  const auto sunk = only(all, TableEventKind::BallSunk);
  ASSERT_EQ(sunk.size(), 1u);
  EXPECT_EQ(sunk[0].frame, 12);
  // Out of the world: asleep, and (its sensor aside) no longer met by rays.
  EXPECT_FALSE(t.ball(4)->awake);
  EXPECT_FALSE(t.ball(4)->active);
  t.hideAimSensors();
  EXPECT_EQ(t.rayCast({c.x - 50, c.y - 40}, {c.x - 50, c.y}).kind, HitKind::Nothing);
}

TEST(Table, OnlinePositionUpdatesMoveAndTakeBallsOut) {
  game::table::Table t(game::table::makeTableGeometry(580, 391));
  t.setUp(game::table::TableSetup::eightBall());
  t.setBallPosition(5, {200, 150});
  const auto moved = *t.ball(5);
  EXPECT_NEAR(moved.position.x, 200, 1e-3);
  EXPECT_NEAR(moved.position.y, 150, 1e-3);
  // Its aim sensor went with it.
  EXPECT_EQ(t.rayCast({200, 150 - 30}, {200, 150}).kind, HitKind::AimSensor);

  t.setBallInPlay(5, false);
  EXPECT_FALSE(t.ball(5)->active);
  EXPECT_TRUE(t.ball(5)->hasTouched);
  EXPECT_EQ(t.rayCast({200, 150 - 30}, {200, 150}).kind, HitKind::Nothing);
  t.setBallInPlay(5, true);
  EXPECT_TRUE(t.ball(5)->active);
  EXPECT_FALSE(t.ball(5)->hasTouched);
}

// ---- determinism ----

std::uint64_t playBreak(game::table::Table& t, double power, double offset = 0) {
  t.setUp(game::table::TableSetup::eightBall());
  t.strike(0.3, power, offset);
  for (int f = 0; f < 600; ++f) t.step();
  return t.stateHash();
}

TEST(Determinism, SameShotSameStateDifferentPowerDifferentState) {
  const auto g = game::table::makeTableGeometry(568, 320);
  game::table::Table a(g), b(g);
  const auto h = playBreak(a, 0.9);
  EXPECT_EQ(playBreak(b, 0.9), h);
  // The same table object, set up again (a replay): a fresh rack, the same result.
  EXPECT_EQ(playBreak(a, 0.9), h);
  EXPECT_NE(playBreak(b, 0.91), h);
  EXPECT_NE(playBreak(b, 0.9, 0.5), h);
}

TEST(Determinism, NineBallAndArcadeRacksAreBuiltToo) {
  const auto g = game::table::makeTableGeometry(568, 320);
  game::table::Table t(g);
  t.setUp(game::table::TableSetup::nineBall());
  EXPECT_EQ(t.balls().size(), 10u);
  t.setUp(game::table::TableSetup::arcade({{{-140, 0}}, game::table::LevelSpot{180, 0}}));
  const auto balls = t.balls();
  ASSERT_EQ(balls.size(), 2u);
  EXPECT_NEAR(balls[0].position.x, g.centre.x + 180, 1e-3);
  EXPECT_EQ(balls[1].name, "ball");
}

TEST(Table, PauseFreezesTheWorldAndTheRestWatch) {
  game::table::Table t(game::table::makeTableGeometry(568, 320));
  t.setUp(game::table::TableSetup::eightBall());
  t.strike(0, 1, 0);
  for (int f = 0; f < 30; ++f) t.step();
  t.events();
  const auto h = t.stateHash();
  const auto elapsed = t.restWatch().elapsedMs();
  t.setPaused(true);
  for (int f = 0; f < 120; ++f) t.step();
  EXPECT_EQ(t.stateHash(), h);
  EXPECT_EQ(t.restWatch().elapsedMs(), elapsed);
  EXPECT_TRUE(t.events().empty());
  t.setPaused(false);
  t.step();
  EXPECT_NE(t.stateHash(), h);
}

TEST(Table, SetUpRefusesBadBallNumbers) {
  game::table::Table t(game::table::makeTableGeometry(568, 320));
  EXPECT_THROW(t.setUp(withBalls({{0, {100, 100}, "ball"}}, {300, 160})), std::invalid_argument);
  EXPECT_THROW(t.setUp(withBalls({{2, {100, 100}, "ball"}, {2, {150, 100}, "ball"}}, {300, 160})),
               std::invalid_argument);
  EXPECT_THROW(game::table::TableSetup::practice(10), std::invalid_argument);
}

TEST(Table, RemoveBallsEmptiesTheTable) {
  game::table::Table t(game::table::makeTableGeometry(568, 320));
  t.setUp(game::table::TableSetup::eightBall());
  t.removeBalls();
  EXPECT_TRUE(t.balls().empty());
  EXPECT_FALSE(t.strike(0, 1, 0).strikes);
  // Cushions and pockets remain.
  EXPECT_EQ(t.world().bodyCount(), 12u);
}

}  // namespace

// ---- the classic world's bounce threshold and sleep rule ----

namespace {

struct SoftShot {
  double speedIn = 0;     // towards the cushion, just before the first rebound
  double speedOut = 0;    // away from it, just after (0: it died on the rail)
  int lastFastFrame = 0;  // the last frame the cue ball moved at 2 units/s or more
  int asleepFrame = -1;   // the first frame it slept
  int restFrame = -1;     // the frame of AtRest
};

// The cue ball alone, 12 units off the left cushion, struck softly at it,
// on a set-up that differs from a frame's only in its balls.
SoftShot softShotAtTheCushion(const game::table::CushionMaterial& cushion, bool cushionsBounceAtAnySpeed) {
  game::table::Table t(game::table::makeTableGeometry(1160, 782));
  auto s = withBalls({}, {t.geometry().placement.left + 12, t.geometry().centre.y});
  s.cushion = cushion;
  s.cushionsBounceAtAnySpeed = cushionsBounceAtAnySpeed;
  t.setUp(s);
  t.strike(0, 0.4, 0);  // about 55 units/s on this large table
  SoftShot r;
  double lastVx = 0;
  for (int f = 1; f <= 6000 && !t.shotOver(); ++f) {
    t.step();
    for (const auto& e : t.events())
      if (e.kind == TableEventKind::AtRest) r.restFrame = f;
    const auto cb = *t.ball(0);
    const double speed = std::hypot(cb.velocity.x, cb.velocity.y);
    if (speed >= 2) r.lastFastFrame = f;
    // The first frame that no longer runs at the cushion: the contact.
    if (r.speedIn == 0 && lastVx < -1 && cb.velocity.x >= 0) {
      r.speedIn = -lastVx;
      r.speedOut = cb.velocity.x;
    }
    if (!cb.awake && r.asleepFrame < 0) r.asleepFrame = f;
    lastVx = cb.velocity.x;
  }
  return r;
}

}  // namespace

// Every frame sleeps its slow balls, whether the cushions bounce at any speed
// (the default) or keep the physics engine's threshold.
TEST(ClassicWorld, SlowBallsSleepSoonAfterTheirLastVisibleMotionWithEitherCushionRule) {
  for (const auto& cushion : {game::table::CushionMaterial::eightBall(), game::table::CushionMaterial::soft()})
    for (const bool bounce : {false, true}) {
      SCOPED_TRACE(bounce ? "bounce at any speed" : "the engine's own bounce threshold");
      const SoftShot r = softShotAtTheCushion(cushion, bounce);
      ASSERT_GT(r.speedIn, 0) << "the ball never reached the cushion";
      EXPECT_LT(r.speedIn, 60) << "a soft contact, below the physics engine's own 1 m/s";
      if (bounce)
        // The ball's 0.7 is the larger of the pair, so it is the bounce.
        EXPECT_NEAR(r.speedOut / r.speedIn, 0.7, 0.1);
      else
        EXPECT_EQ(r.speedOut, 0) << "below 1 m/s the ball dies on the rail";
      // Asleep a quarter second after it went under 2 units/s, judged at
      // the next check of the rest watch, within about a second.
      ASSERT_GT(r.asleepFrame, 0);
      EXPECT_GE(r.asleepFrame - r.lastFastFrame, 14);
      EXPECT_LE(r.asleepFrame - r.lastFastFrame, 16);
      ASSERT_GT(r.restFrame, 0);
      EXPECT_LE(r.restFrame - r.lastFastFrame, 60 + 16);
    }
}

// A soft head-on hit, well under the physics engine's 1 m/s: the object ball
// takes (1 + 0.7) / 2 of the cue ball's speed and the cue ball keeps
// (1 - 0.7) / 2; at the engine's own threshold both roll on together.
TEST(ClassicWorld, TwoBallsBounceOffEachOtherAtAnySpeed) {
  for (const bool bounce : {true, false}) {
    SCOPED_TRACE(bounce ? "balls bounce at any speed" : "the engine's own bounce threshold");
    game::table::Table t(game::table::makeTableGeometry(1160, 782));
    const Point c = t.geometry().centre;
    auto s = withBalls({{1, {c.x - 60, c.y}, "solid"}}, c);
    s.ballsBounceAtAnySpeed = bounce;
    t.setUp(s);
    t.strike(0, 0.4, 0);  // at the ball, about 55 units/s
    double before = 0, cueAfter = -1, objectAfter = -1;
    for (int f = 1; f <= 600 && objectAfter < 0; ++f) {
      const double cueBefore = -t.ball(0)->velocity.x;
      t.step();
      for (const auto& e : t.events())
        if (e.kind == TableEventKind::CueBallHit) {
          before = cueBefore;
          cueAfter = -t.ball(0)->velocity.x;
          objectAfter = -t.ball(1)->velocity.x;
        }
    }
    ASSERT_GT(objectAfter, 0) << "the cue ball never reached the ball";
    EXPECT_LT(before, 60);
    if (bounce) {
      EXPECT_NEAR(objectAfter / before, 0.85, 0.05);
      EXPECT_NEAR(cueAfter / before, 0.15, 0.05);
    } else {
      EXPECT_NEAR(objectAfter / before, 0.5, 0.05);
      EXPECT_NEAR(cueAfter / before, 0.5, 0.05);
    }
  }
}

// ---- slow balls at the straight faces and the pocket jaws ----

namespace {

// A lone cue ball on the game's own table, sent off at `speed` (units/s)
// along `dir`, plus what the cloth takes over `run` units, so that it arrives
// there at about `speed`.
struct SlowBall {
  game::table::Table t{game::table::makeTableGeometry(480, 320)};

  void send(Point from, Point dir, double speed, double run) {
    t.setUp(withBalls({}, from));
    const double len = std::hypot(dir.x, dir.y);
    const double v = speed + t.setup().ball.linearDamping * run;
    // The cue ball is the world's first body.
    t.world().bodies().front()->setLinearVelocity({v * dir.x / len, v * dir.y / len});
  }
};

// The inner ends of the straight faces at the top-left corner and either
// side of the top side pocket.
Point endFaceTop(const game::table::TableGeometry& g) { return game::table::cushionWorldVertices(g.cushions[0])[1]; }
Point sideFaceLeftEnd(const game::table::TableGeometry& g) {
  return game::table::cushionWorldVertices(g.cushions[2])[3];
}
Point sideFaceRightEnd(const game::table::TableGeometry& g) {
  return game::table::cushionWorldVertices(g.cushions[2])[2];
}

}  // namespace

// A slow ball straight into a straight face comes back at 0.7 of its speed
// (a little less: the cloth's damping within the step), wherever along the
// face it lands, up to a ball's width from a pocket's mouth.
TEST(ClassicWorld, ASlowBallReboundsOffEveryStraightFace) {
  SlowBall b;
  const auto& g = b.t.geometry();
  const double r = g.ballRadius;
  const Point c = g.centre;
  const Point sideEnd = sideFaceLeftEnd(g), endTop = endFaceTop(g);
  struct Case {
    const char* what;
    Point from;
    Point dir;
  };
  const Case cases[] = {
      {"left end cushion, middle", {g.placement.left + 30, c.y}, {-1, 0}},
      {"right end cushion, middle", {g.placement.right - 30, c.y}, {1, 0}},
      {"top side cushion, middle", {c.x - 233 * g.tableScale, g.placement.top + 30}, {0, -1}},
      {"bottom side cushion, middle", {c.x + 233 * g.tableScale, g.placement.bottom - 30}, {0, 1}},
      {"top side cushion, a ball's width from the corner", {sideEnd.x + 2 * r, g.placement.top + 30}, {0, -1}},
      {"left end cushion, a ball's width from the corner", {g.placement.left + 30, endTop.y + 2 * r}, {-1, 0}},
  };
  for (const Case& k : cases)
    for (const double speed : {5.0, 20.0, 40.0}) {
      SCOPED_TRACE(std::string(k.what) + " at " + std::to_string(speed) + " units/s");
      b.send(k.from, k.dir, speed, 30);
      double in = 0, out = -1;
      double last = 0;
      for (int f = 0; f < 600 && out < 0; ++f) {
        b.t.step();
        const auto v = b.t.ball(0)->velocity;
        const double along = v.x * k.dir.x + v.y * k.dir.y;  // towards the cushion
        if (last > 1 && along < 1) {
          in = last;
          out = -along;
        }
        last = along;
      }
      ASSERT_GT(in, 0) << "never met the cushion";
      EXPECT_NEAR(in, speed, speed * 0.15 + 1);
      EXPECT_NEAR(out / in, 0.7, 0.03);
    }
}

// Slow balls still drop: straight into either kind of pocket, rolling
// along a rail into the corner (where the far jaw turns it in), and clipping
// a jaw on the way in. Had the jaws bounced at any speed like the faces, the
// last two would stay out.
TEST(ClassicWorld, ASlowBallIntoAPocketDrops) {
  SlowBall b;
  const auto& g = b.t.geometry();
  const double r = g.ballRadius;
  const double k = std::sqrt(0.5);
  const Point corner = g.pockets[0].centre, side = g.pockets[2].centre;
  const Point sideEnd = sideFaceLeftEnd(g), endTop = endFaceTop(g), sideRight = sideFaceRightEnd(g);
  // The corner's mouth: between the two faces' inner ends.
  const Point mouth{(sideEnd.x + endTop.x) / 2, (sideEnd.y + endTop.y) / 2};
  struct Case {
    const char* what;
    Point from;
    Point to;  // aimed at
    int pocket;
  };
  const Case cases[] = {
      {"corner, straight in", {mouth.x + 50 * k, mouth.y + 50 * k}, corner, 1},
      {"side, straight in", {side.x, side.y + 60}, side, 3},
      {"corner, along the top rail", {sideEnd.x + 60, sideEnd.y + r + 0.05}, {corner.x, sideEnd.y + r + 0.05}, 1},
      {"corner, along the left rail", {endTop.x + r + 0.05, endTop.y + 60}, {endTop.x + r + 0.05, corner.y}, 1},
      // Half a radius over the corner where the face meets its jaw.
      {"side, clipping the left jaw", {sideRight.x + 0.5 * r, side.y + 60}, {sideRight.x + 0.5 * r, side.y}, 3},
  };
  for (const Case& c : cases)
    for (const double speed : {10.0, 20.0, 40.0}) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(speed) + " units/s");
      const Point dir{c.to.x - c.from.x, c.to.y - c.from.y};
      b.send(c.from, dir, speed, std::hypot(dir.x, dir.y));
      std::vector<game::table::TableEvent> pocketed;
      for (int f = 0; f < 1200 && pocketed.empty() && b.t.ball(0)->awake; ++f) {
        b.t.step();
        pocketed = only(b.t.events(), TableEventKind::CueBallPocketed);
      }
      ASSERT_FALSE(pocketed.empty()) << "stayed on the table at " << b.t.ball(0)->position.x << ", "
                                     << b.t.ball(0)->position.y;
      EXPECT_EQ(pocketed.front().pocket, c.pocket);
    }
}
