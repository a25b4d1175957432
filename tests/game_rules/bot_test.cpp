#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "game/modes/rules/bot.h"

namespace game::rules {
namespace {

// A table at scale 1 on a 960 × 640 screen: pockets at x 6, 480, 954 and
// y 71, 569; ballSpan 40; aim sensors 34 and pockets 24 in radius.
constexpr double kScale = 1;
constexpr double kSensorRadius = 34 * kScale;
constexpr double kPocketRadius = 24 * kScale;

TableLayout layout() { return makeTableLayout(960, 640, kScale, 900, 460, 1000); }

// Answers ray queries the way the physics world does with the aim sensors on
// the table: the first circle the segment enters, sensors included, never one
// that contains the start point. Cushions are left out of these fixtures.
struct CircleWorld {
  struct Circle {
    Point c;
    double r;
    RayHit hit;
  };
  std::vector<Circle> circles;

  CircleWorld(const BotView& view, const TableLayout& t) {
    for (const BallOnTable& b : view.balls) {
      circles.push_back({b.pos, kSensorRadius, {BodyKind::AimSensor, 0}});
    }
    for (int p = 1; p <= 6; ++p) {
      circles.push_back({t.pockets[p - 1], kPocketRadius, {BodyKind::Pocket, p}});
    }
  }

  RayHit operator()(Point from, Point to) const {
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double len2 = dx * dx + dy * dy;
    std::optional<double> best;
    RayHit hit;
    for (const Circle& k : circles) {
      const double fx = from.x - k.c.x, fy = from.y - k.c.y;
      if (fx * fx + fy * fy <= k.r * k.r) continue;  // starts inside
      const double b = fx * dx + fy * dy;
      const double disc = b * b - len2 * (fx * fx + fy * fy - k.r * k.r);
      if (disc < 0) continue;
      const double t = (-b - std::sqrt(disc)) / len2;
      if (t < 0 || t > 1) continue;
      if (!best || t < *best) {
        best = t;
        hit = k.hit;
      }
    }
    return hit;
  }
};

RayCast worldRay(const BotView& v, const TableLayout& t) { return CircleWorld(v, t); }

// ---- target choice -------------------------------------------------------

TEST(BotChooseTarget, StraightLineBeatsEveryCut) {
  const TableLayout t = layout();
  // Ball 3 straight between the cue ball and pocket 3 (480, 71); ball 1 an easy cut.
  const BotView v{{480, 400}, {{1, {200, 300}}, {3, {480, 200}}}};
  const BotTarget target = botChooseTarget({1, 3}, v, t, worldRay(v, t));
  EXPECT_EQ(target.ball, 3);
  EXPECT_EQ(target.pocket, 3);
  EXPECT_NEAR(target.beta, 180, 1e-6);
}

TEST(BotChooseTarget, BlockedPathIsSkipped) {
  const TableLayout t = layout();
  // Ball 12 sits on the line from ball 3 to pocket 3.
  const BotView v{{480, 400}, {{1, {200, 300}}, {3, {480, 200}}, {12, {490, 130}}}};
  const BotTarget target = botChooseTarget({1, 3}, v, t, worldRay(v, t));
  EXPECT_FALSE(target.ball == 3 && target.pocket == 3);
  EXPECT_NE(target.pocket, 0);
  // Whatever was chosen is itself clear.
  const Point b = target.ball == 3 ? Point{480, 200} : Point{200, 300};
  EXPECT_TRUE(isPocketPathClear(worldRay(v, t)(b, t.pockets[target.pocket - 1]), target.pocket));
}

TEST(BotChooseTarget, RayVerdicts) {
  struct Case {
    RayHit hit;
    int pocket;
    bool clear;
  };
  const Case cases[] = {
      {{BodyKind::Nothing, 0}, 2, true},     {{BodyKind::Cushion, 0}, 2, true},    {{BodyKind::CueBall, 0}, 2, true},
      {{BodyKind::Pocket, 2}, 2, true},      {{BodyKind::Pocket, 4}, 2, false},    {{BodyKind::AimSensor, 0}, 2, false},
      {{BodyKind::ObjectBall, 7}, 2, false}, {{BodyKind::ObjectBall, 2}, 2, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isPocketPathClear(c.hit, c.pocket), c.clear)
        << "kind " << static_cast<int>(c.hit.kind) << " index " << c.hit.index;
  }
}

TEST(BotChooseTarget, CushionBevelFirstStillCountsAsClear) {
  const TableLayout t = layout();
  const BotView v{{480, 400}, {{5, {480, 200}}}};
  const RayCast bevel = [](Point, Point) { return RayHit{BodyKind::Cushion, 0}; };
  const BotTarget target = botChooseTarget({5}, v, t, bevel);
  EXPECT_EQ(target.ball, 5);
  EXPECT_EQ(target.pocket, 3);
}

TEST(BotChooseTarget, EqualAnglesGoToTheFirstCandidateThenTheFirstPocket) {
  const TableLayout t = layout();
  // Mirror images about the table's centre line x = 480.
  const BotView v{{480, 400}, {{1, {380, 200}}, {2, {580, 200}}}};
  const RayCast ray = worldRay(v, t);
  const BotTarget a = botChooseTarget({1, 2}, v, t, ray);
  const BotTarget b = botChooseTarget({2, 1}, v, t, ray);
  EXPECT_EQ(a.ball, 1);
  EXPECT_EQ(b.ball, 2);
  EXPECT_EQ(a.beta, b.beta);
  const int mirror[] = {0, 5, 6, 3, 4, 1, 2};
  EXPECT_EQ(b.pocket, mirror[a.pocket]);

  // One ball on the centre line with pocket 3 blocked: pockets 1 and 5 tie.
  const BotView one{{480, 450}, {{4, {480, 320}}}};
  const RayCast noMiddle = [](Point, Point to) { return to.x == 480 ? RayHit{BodyKind::AimSensor, 0} : RayHit{}; };
  const BotTarget c = botChooseTarget({4}, one, t, noMiddle);
  EXPECT_EQ(c.ball, 4);
  EXPECT_EQ(c.pocket, 1);
}

TEST(BotChooseTarget, NoPocketBeyondAnyBallDrivesAtTheNearestWithFullForce) {
  TableLayout t = layout();
  // Every pocket on the cue ball's side of the balls: cos β ≥ 0 for all pairs.
  for (int p = 0; p < 6; ++p) t.pockets[p] = {50, 100.0 + 80 * p};
  const BotView v{{100, 320}, {{2, {400, 300}}, {6, {300, 500}}, {7, {500, 320}}}};
  const RayCast clear = [](Point, Point) { return RayHit{}; };
  const BotTarget target = botChooseTarget({2, 6, 7}, v, t, clear);
  EXPECT_EQ(target.ball, 6);  // √(200² + 180²) ≈ 269 against ≈ 301 and 400
  EXPECT_EQ(target.pocket, 0);

  const BotShot shot = botStrike(target, v, t);
  EXPECT_DOUBLE_EQ(shot.force, t.maxForce);
  EXPECT_EQ(shot.aim, (Point{300, 500}));
  EXPECT_NEAR(shot.direction, getAngle(v.cue, Point{300, 500}), 1e-12);

  // A pocket at 76° from the cue ball's direction is still not beyond the ball.
  t.pockets[5] = {480, 250};
  const BotView one{{100, 320}, {{7, {500, 320}}}};
  EXPECT_EQ(botChooseTarget({7}, one, t, clear).pocket, 0);
}

TEST(BotChooseTarget, FallbackTieGoesToTheHigherNumber) {
  const TableLayout t = layout();
  const BotView v{{480, 320}, {{3, {380, 320}}, {11, {580, 320}}, {5, {480, 150}}}};
  const RayCast blocked = [](Point, Point) { return RayHit{BodyKind::AimSensor, 0}; };
  EXPECT_EQ(botChooseTarget({3, 11, 5}, v, t, blocked).ball, 11);
  EXPECT_EQ(botChooseTarget({11, 3, 5}, v, t, blocked).ball, 11);
  // A candidate that is not on the table is never chosen.
  EXPECT_EQ(botChooseTarget({9, 3}, v, t, blocked).ball, 3);
  EXPECT_EQ(botChooseTarget({9}, v, t, blocked).ball, 0);
}

TEST(BotChooseTarget, BlackWithNoClearLineIsDrivenStraightAt) {
  const TableLayout t = layout();
  const BotView v{{300, 300}, {{8, {600, 400}}, {1, {320, 310}}}};
  const RayCast blocked = [](Point, Point) { return RayHit{BodyKind::AimSensor, 0}; };
  const BotTarget target = botChooseTarget({8}, v, t, blocked);
  EXPECT_EQ(target.ball, 8);
  EXPECT_EQ(target.pocket, 0);
  EXPECT_DOUBLE_EQ(botStrike(target, v, t).force, t.maxForce);
}

// ---- the strike ----------------------------------------------------------

TEST(BotStrike, StraightShotAimsThroughTheBallWithForceByDistance) {
  const TableLayout t = layout();
  const BotView v{{480, 400}, {{3, {480, 200}}}};
  const BotShot shot = botStrike({3, 3, 180}, v, t);
  EXPECT_NEAR(shot.aim.x, 480, 1e-9);
  EXPECT_NEAR(shot.aim.y, 240, 1e-9);  // ballSpan below the ball, on the pocket line
  EXPECT_NEAR(shot.direction, 270, 1e-9);
  EXPECT_NEAR(shot.cueRotation, 270 - 180, 1e-9);
  const double reach = (400 - 71) + (400 - 200);
  EXPECT_NEAR(shot.force, 28 * reach / 1000, 1e-9);
  EXPECT_NEAR(shot.forceX, 0, 1e-9);
  EXPECT_NEAR(shot.forceY, -shot.force, 1e-9);
}

TEST(BotStrike, CutShotAimsBallSpanBeyondTheBallAndCapsTheForce) {
  TableLayout t = layout();
  t.powerSpan = 300;  // shorter than the reach below: full force
  const BotView v{{700, 450}, {{10, {300, 250}}}};
  const BotShot shot = botStrike({10, 1, 150}, v, t);
  const Point b{300, 250}, p = t.pockets[0];
  EXPECT_NEAR(getDistance(shot.aim, b), t.ballSpan, 1e-9);
  EXPECT_NEAR(getDistance(shot.aim, p), getDistance(b, p) + t.ballSpan, 1e-9);  // beyond B
  EXPECT_NEAR(shot.direction - 360 * std::floor(shot.direction / 360), getAngle(v.cue, shot.aim), 1e-9);
  EXPECT_DOUBLE_EQ(shot.force, 28);
  EXPECT_NEAR(std::hypot(shot.forceX, shot.forceY), 28, 1e-9);
  EXPECT_NEAR(shot.cueRotation, getAngle(v.cue, b) - 180, 1e-12);
}

// ---- ball in hand --------------------------------------------------------

TEST(BotPlaceCueBall, NoValidSpotLeavesTheStartSpot) {
  const TableLayout t = layout();
  const BotView v{{0, 0}, {{4, {480, 320}}}};
  const RayCast cushion = [](Point, Point) { return RayHit{BodyKind::Cushion, 0}; };
  const Placement p = botPlaceCueBall({4}, v, t, cushion);
  EXPECT_FALSE(p.found);
  EXPECT_EQ(p.pos, t.cueStart);
  EXPECT_EQ(p.pos, (Point{960.0 * 2 / 3 + 8, 320}));
  EXPECT_FALSE(botPlaceCueBall({}, v, t, CircleWorld(v, t)).found);
}

TEST(BotPlaceCueBall, ChoosesTheBallNearestItsPocket) {
  const TableLayout t = layout();
  // Ball 2 is 120 below pocket 3; ball 6 farther from every pocket.
  const BotView v{{0, 0}, {{2, {480, 191}}, {6, {700, 330}}}};
  const Placement p = botPlaceCueBall({6, 2}, v, t, CircleWorld(v, t));
  ASSERT_TRUE(p.found);
  EXPECT_EQ(p.ball, 2);
  EXPECT_EQ(p.pocket, 3);
  EXPECT_NEAR(p.pos.x, 480, 1e-9);
  EXPECT_NEAR(p.pos.y, 191 + 3.5 * 40, 1e-9);
}

TEST(BotPlaceCueBall, DropsCrowdedSpotsSpotsOutsideAndCushionFirstRays) {
  const TableLayout t = layout();
  // Ball 2 behind pocket 3's spot (480, 331): another ball 50 away crowds it (≤ 60).
  {
    const BotView v{{0, 0}, {{2, {480, 191}}, {9, {480, 381}}}};
    const Placement p = botPlaceCueBall({2}, v, t, CircleWorld(v, t));
    ASSERT_TRUE(p.found);
    EXPECT_NE(p.pocket, 3);
    for (const BallOnTable& b : v.balls) EXPECT_GT(getDistance(b.pos, p.pos), 60);
  }
  // A ball near the bottom cushion: every spot behind it towards a top pocket
  // falls below the placement area, towards a bottom pocket it is kept.
  {
    const BotView v{{0, 0}, {{5, {480, 530}}}};
    const Placement p = botPlaceCueBall({5}, v, t, CircleWorld(v, t));
    ASSERT_TRUE(p.found);
    EXPECT_EQ(p.pocket, 4);  // straight up from the ball, the nearest pocket
    EXPECT_GT(p.pos.y, (640 - 460 + 40) / 2.0);
    EXPECT_LT(p.pos.y, (640 + 460 - 40) / 2.0);
  }
  // A ball on the top edge of the area with the pocket above it closed: the
  // spots behind it towards the bottom pockets lie above the area.
  {
    const BotView v{{0, 0}, {{3, {480, 110}}}};
    const CircleWorld world(v, t);
    const RayCast closedMiddle = [&](Point from, Point to) {
      return from == t.pockets[2] ? RayHit{BodyKind::Cushion, 0} : world(from, to);
    };
    const Placement p = botPlaceCueBall({3}, v, t, closedMiddle);
    ASSERT_TRUE(p.found);
    EXPECT_TRUE(p.pocket == 1 || p.pocket == 5) << p.pocket;
    EXPECT_GT(p.pos.y, (640 - 460 + 40) / 2.0);
  }
  // Rays that meet another pocket first drop the pair.
  {
    const BotView v{{0, 0}, {{2, {480, 191}}}};
    const RayCast otherPocket = [](Point, Point) { return RayHit{BodyKind::Pocket, 1}; };
    EXPECT_FALSE(botPlaceCueBall({2}, v, t, otherPocket).found);
  }
}

}  // namespace
}  // namespace game::rules
