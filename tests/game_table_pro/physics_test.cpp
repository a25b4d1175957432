// The physics table: each figure measured on the Pro model, printed beside
// the reference simulator's value, with a tolerance.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "game/table/sim/pro/det_math.h"
#include "pro_fixture.h"

namespace {

using namespace protest;
using game::table::pro::Motion;
using game::table::pro::SimEventKind;
using game::table::pro::Simulator;

TEST(ProPhysics, StopShotKeepsAtMostFivePercent) {
  // A centre ball still sliding at a full hit.
  Simulator s = openCloth();
  const int cue = s.addBall({0, 0});
  s.addBall({0.3, 0});
  s.strike(cue, {3, 0}, {});
  const game::table::pro::SimEvent hit = runUntil(s, SimEventKind::BallBall);
  ASSERT_GT(hit.speed, 2);
  const double kept = norm(s.at(cue).velocity) / hit.speed;
  figure("stop shot: cue ball speed kept", kept, 0.025, "of its speed");
  EXPECT_LE(kept, 0.05);
}

TEST(ProPhysics, NaturalRollFollowsAndDrawComesBack) {
  const double R = ballRadius();
  {
    // A 1 m shot at 1 m/s, the tip 0.4 R above centre: rolling from the start.
    Simulator s = openCloth();
    const int cue = s.addBall({0, 0});
    s.addBall({1 + 2 * R, 0});
    const game::table::pro::CueHit h = game::table::pro::cueHit({1, 0}, 1, 0, 0.8, R);
    s.strike(cue, h.velocity, h.spin);
    EXPECT_EQ(s.at(cue).motion, Motion::Rolling);
    s.runToRest();
    const double follow = s.at(cue).position.x - 1;
    figure("natural-roll follow after a 1 m shot at 1 m/s", follow, 0.32, "m");
    EXPECT_NEAR(follow, 0.32, 0.08);
  }
  {
    // Draw: 0.4 R below centre at 4 m/s, the object ball 1 m away.
    Simulator s = openCloth();
    const int cue = s.addBall({0, 0});
    s.addBall({1 + 2 * R, 0});
    const game::table::pro::CueHit h = game::table::pro::cueHit({1, 0}, 4, 0, -0.8, R);
    s.strike(cue, h.velocity, h.spin);
    s.runToRest();
    const double back = 1 - s.at(cue).position.x;
    figure("draw back after a 1 m shot at 4 m/s", back, 2.6, "m");
    EXPECT_NEAR(back, 2.6, 0.5);
  }
}

TEST(ProPhysics, CentreHitSlidesThenRollsAtFiveSevenths) {
  for (double v : {0.5, 1.0, 3.0, 10.0}) {
    Simulator s = openCloth();
    const int cue = s.addBall({0, 0});
    s.strike(cue, {v, 0}, {});
    EXPECT_EQ(s.at(cue).motion, Motion::Sliding);
    s.advanceTo(s.nextEventTime());
    ASSERT_EQ(s.at(cue).motion, Motion::Rolling) << v;
    const double ratio = s.at(cue).velocity.x / v;
    if (v == 1.0) figure("slide to roll speed ratio", ratio, 5.0 / 7.0, "");
    EXPECT_NEAR(ratio, 5.0 / 7.0, 1e-9) << v;
  }
}

TEST(ProPhysics, RollingSlowsLinearly) {
  Simulator s = openCloth();
  const int cue = s.addBall({0, 0});
  s.strike(cue, {1, 0}, rollingSpin({1, 0}));
  s.advanceTo(2);
  const double v2 = s.at(cue).velocity.x;
  s.advanceTo(4);
  const double v4 = s.at(cue).velocity.x;
  s.runToRest();
  const double decel = (v2 - v4) / 2;
  figure("rolling deceleration", decel, 0.098, "m/s^2");
  figure("rolling distance from 1 m/s", s.at(cue).position.x, 5.1, "m");
  EXPECT_NEAR(decel, 0.098, 0.002);
  EXPECT_NEAR(1 - v2, 2 * decel, 1e-9);  // linear in time
  EXPECT_NEAR(s.at(cue).position.x, 5.1, 0.05);
  EXPECT_NEAR(s.time(), 1 / decel, 0.01);
}

TEST(ProPhysics, ThrowAtAThirtyDegreeCut) {
  const double R = ballRadius();
  struct Case {
    const char* name;
    bool rolling;
    double speed;
    double reference;  // degrees
  };
  const Case cases[] = {
      {"throw, stun at 1 m/s", false, 1, 4.0},
      {"throw, stun at 3 m/s", false, 3, 1.7},
      {"throw, rolling at 1 m/s", true, 1, 1.4},
      {"throw, rolling at 3 m/s", true, 3, 0.4},
  };
  const double cut = 30 * 3.14159265358979323846 / 180;
  for (const Case& c : cases) {
    Simulator s = openCloth();
    // The cue ball a millimetre short of the contact, so its spin is what it was given.
    const int cue = s.addBall({0, 0});
    const Vec2 n{std::cos(cut), std::sin(cut)};
    const int obj = s.addBall({0.001 + 2 * R * n.x, 2 * R * n.y});
    const Vec2 v{c.speed, 0};
    s.strike(cue, v, c.rolling ? rollingSpin(v) : Vec3{});
    runUntil(s, SimEventKind::BallBall);
    const Vec2 ov = s.at(obj).velocity;
    // Measured from the line of centres, away from the cue ball's side.
    const double throwAngle = degrees(std::atan2(-(ov.y * n.x - ov.x * n.y), ov.x * n.x + ov.y * n.y));
    figure(c.name, throwAngle, c.reference, "deg");
    EXPECT_NEAR(throwAngle, c.reference, 1.0) << c.name;
    EXPECT_GT(throwAngle, 0) << c.name;
  }
  {
    // Gearing outside english: side spin that cancels the slip at the
    // contact point (R ωz = v sin 30°) leaves next to no throw.
    Simulator s = openCloth();
    const int cue = s.addBall({0, 0});
    const Vec2 n{std::cos(cut), std::sin(cut)};
    const int obj = s.addBall({0.001 + 2 * R * n.x, 2 * R * n.y});
    s.strike(cue, {1, 0}, {0, 0, 0.5 / R});
    runUntil(s, SimEventKind::BallBall);
    const Vec2 ov = s.at(obj).velocity;
    const double geared = degrees(std::atan2(-(ov.y * n.x - ov.x * n.y), ov.x * n.x + ov.y * n.y));
    figure("throw, stun at 1 m/s with gearing english", geared, 0, "deg");
    EXPECT_LT(std::abs(geared), 0.2);
  }
}

// A rolling ball into the long cushion at 45°: speed and angle just after
// the contact, from the cushion's normal.
struct Rebound {
  double ratio = 0;
  double angle = 0;       // degrees, just after the contact
  double laterAngle = 0;  // after the ball rolls again
};

Rebound reboundAt45(double speed, double side, double height) {
  const double R = ballRadius();
  Simulator s = drawnCloth();
  const double face = drawnLayout().layout.halfWidth;
  const int cue = s.addBall({0.3, face - 0.3});
  const Vec2 d{std::sqrt(0.5), std::sqrt(0.5)};
  const game::table::pro::CueHit h = game::table::pro::cueHit(d, speed, side, height, R);
  s.strike(cue, h.velocity, h.spin);
  runUntil(s, SimEventKind::Cushion);
  Rebound r;
  const Vec2 v0 = s.at(cue).velocity;
  // The speed arriving, after rolling sqrt(2) (0.3 m − R) at 0.01 g.
  const double path = std::sqrt(2.0) * (0.3 - R);
  const double arriving = std::sqrt(speed * speed - 2 * 0.01 * 9.81 * path);
  r.ratio = norm(v0) / arriving;
  r.angle = degrees(std::atan2(v0.x, -v0.y));
  for (int guard = 0; guard < 100 && s.at(cue).motion == Motion::Sliding; ++guard) s.advanceTo(s.nextEventTime());
  const Vec2 v1 = s.at(cue).velocity;
  r.laterAngle = degrees(std::atan2(v1.x, -v1.y));
  return r;
}

TEST(ProPhysics, RollingBallIntoTheLongCushionAtFortyFive) {
  // Rolling from the strike: the tip 0.4 R above centre.
  const Rebound plain = reboundAt45(1, 0, 0.8);
  figure("cushion at 45 deg, 1 m/s: rebound speed ratio", plain.ratio, 0.77, "");
  figure("cushion at 45 deg, 1 m/s: rebound angle", plain.angle, 44, "deg");
  EXPECT_NEAR(plain.ratio, 0.77, 0.05);
  EXPECT_NEAR(plain.angle, 44, 3);
  // The follow bends the path wider once the ball grips the cloth again.
  EXPECT_GT(plain.laterAngle, plain.angle + 3);

  // Moving right and up, a ball struck right of centre turns anticlockwise
  // seen from above and runs along this cushion. Struck at the side's
  // limit, at centre height, it arrives rolling with the side spin left.
  const Rebound centre = reboundAt45(1, 0, 0);
  const Rebound running = reboundAt45(1, 1, 0);
  const Rebound reverse = reboundAt45(1, -1, 0);
  figure("cushion at 45 deg: running english widens by", running.angle - centre.angle, 7.9, "deg");
  figure("cushion at 45 deg: reverse english narrows by", centre.angle - reverse.angle, 7.9, "deg");
  EXPECT_GT(running.angle - centre.angle, 3);
  EXPECT_GT(centre.angle - reverse.angle, 3);

  // Restitution falls with speed.
  const Rebound fast = reboundAt45(3, 0, 0.8);
  figure("cushion at 45 deg, 3 m/s: rebound speed ratio", fast.ratio, 0.77, "");
  EXPECT_LT(fast.ratio, plain.ratio);
}

TEST(ProPhysics, TopAndBackSpinBendThePathAfterTheCushion) {
  // At 3 m/s from 0.4 m the ball still slides when it meets the cushion, so
  // it keeps the spin it was struck with: follow bends the path along the
  // rail once the ball grips the cloth again, draw bends it back out from
  // the rail, stun leaves it near the angle it left at.
  struct Case {
    double height;  // the tip's offset above centre, of the miscue limit
    double minBend, maxBend;  // degrees, later angle − angle just after
  };
  const Case cases[] = {{0.8, 8, 30}, {0, -1, 8}, {-0.8, -30, -8}};
  for (const Case& c : cases) {
    const Rebound r = reboundAt45(3, 0, c.height);
    const double bend = r.laterAngle - r.angle;
    std::printf("[figure] cushion at 45 deg, 3 m/s, tip %.1f R off centre: path bends %.2f deg after the cushion\n",
                c.height * game::table::pro::kMiscueLimit, bend);
    EXPECT_GT(bend, c.minBend) << c.height;
    EXPECT_LT(bend, c.maxBend) << c.height;
  }
}

// Content angle of the stick for a shot along `d` (metres, y up).
double cueAngleFor(Vec2 d) { return degrees(std::atan2(d.y, -d.x)); }

// Strikes the cue ball rolling from `from` along `d` at `speed` on the Pro
// table; returns the pocket it dropped in (0: none).
int pocketOf(Vec2 from, Vec2 d, double speed) {
  game::table::ProTable t(drawnTable());
  game::table::TableSetup setup;
  setup.rack = game::table::RackKind::Empty;
  t.setUp(setup);
  const game::table::pro::Frame& f = t.layout().frame;
  EXPECT_TRUE(t.placeBall(game::table::kCueBall, f.toContent(from)).ok);
  const game::table::StrikeOutcome out =
      t.strikeCue({.cueAngle = cueAngleFor(d), .power = speed / game::table::kProFullPowerSpeed, .offsetY = 0.8});
  EXPECT_TRUE(out.struck) << out.error;
  int pocket = 0;
  for (int i = 0; i < 60 * 60 && !t.shotOver(); ++i) {
    t.step();
    for (const game::table::TableEvent& e : t.events())
      if (e.kind == game::table::TableEventKind::CueBallPocketed) pocket = e.pocket;
  }
  // Through the hole, not by the net behind the cushions.
  EXPECT_EQ(t.simulator().escapes(), 0);
  return pocket;
}

// Pocket 1, top left: the middle of its mouth, between the side cushion's
// and the end cushion's face ends.
Vec2 cornerMouth() {
  const game::table::pro::Layout& l = drawnLayout().layout;
  return 0.5 * (Vec2{-1.1932, l.halfWidth} + Vec2{-l.halfLength, 0.5218});
}

// From the pocket's bisector, turned towards the long rail.
Vec2 approach(double degreesOffBisector) {
  const double a = (135 + degreesOffBisector) * 3.14159265358979323846 / 180;
  return {std::cos(a), std::sin(a)};
}

TEST(ProPhysics, CornerPocketTakesBallsAimedAtItsMouth) {
  const game::table::pro::Layout& l = drawnLayout().layout;
  const double R = ballRadius();
  const Vec2 mouth = cornerMouth();
  for (double angle : {0.0, 20.0, 45.0}) {
    const Vec2 d = approach(angle);
    for (double speed : {1.0, 3.0}) {
      const int pocket = pocketOf(mouth - 0.5 * d, d, speed);
      std::printf("[figure] corner pocket, %.0f deg at %.0f m/s: %s\n", angle, speed,
                  pocket == 1 ? "drops" : "stays out");
      EXPECT_EQ(pocket, 1) << angle << " deg at " << speed << " m/s";
    }
  }
  // Along the long rail, a quarter diameter off it.
  const int rail = pocketOf({-0.7, l.halfWidth - 1.5 * R}, {-1, 0}, 1);
  std::printf("[figure] rail roll into the corner at 1 m/s: %s\n", rail == 1 ? "drops" : "stays out");
  EXPECT_EQ(rail, 1);
}

TEST(ProPhysics, JawHitsRattleOutWhenTooHardOrTooWide) {
  // 30° off the bisector, 2 cm towards the end cushion's jaw: soft drops, hard rattles out.
  const Vec2 d = approach(30), across{-d.y, d.x};
  const Vec2 jawSide = cornerMouth() - 0.5 * d - 0.02 * across;
  EXPECT_EQ(pocketOf(jawSide, d, 1), 1);
  EXPECT_EQ(pocketOf(jawSide, d, 4), 0);
  // Straight at the corner but 3 cm wide: out at any pace.
  const Vec2 s = approach(0), wide = cornerMouth() - 0.5 * s + 0.03 * Vec2{-s.y, s.x};
  EXPECT_EQ(pocketOf(wide, s, 1), 0);
  EXPECT_EQ(pocketOf(wide, s, 3), 0);
}

TEST(ProPhysics, BreakSpreadsTheRackAndRests) {
  game::table::ProTable t(drawnTable());
  game::table::TableSetup setup = game::table::TableSetup::eightBall();
  setup.rackSeed = 1;
  t.setUp(setup);
  std::map<int, game::table::Point> start;
  for (const game::table::BallState& b : t.balls()) start[b.index] = b.position;
  ASSERT_TRUE(t.strikeCue({.cueAngle = 0, .power = 1}).struck);
  int frames = 0;
  while (!t.shotOver() && frames < 60 * 60) {
    t.step();
    ++frames;
  }
  const double restSeconds = t.simulator().time();
  int moved = 0;
  const double R = t.geometry().ballRadius;
  for (const game::table::BallState& b : t.balls()) {
    if (b.index == game::table::kCueBall) continue;
    const double dx = b.position.x - start[b.index].x, dy = b.position.y - start[b.index].y;
    if (!b.active || dx * dx + dy * dy > R * R) ++moved;
  }
  figure("break: table time to rest", restSeconds, 6.9, "s");
  figure("break: object balls moved more than a radius or pocketed", moved, 15, "of 15");
  EXPECT_GE(restSeconds, 4);
  EXPECT_LE(restSeconds, 10);
  EXPECT_GE(moved, 11);
  EXPECT_EQ(t.stalledShots(), 0);
}

// Shots that once slipped between a corner's hole and the end cushion's back
// corner to behind the cushions: the pocket's liner turns them back, and
// each ends in a pocket or on the cloth without the net behind the cushions.
TEST(ProPhysics, NoBallSlipsPastACornerHoleBehindTheCushions) {
  struct Shot {
    Vec2 from;
    double degrees, speed, offsetX, offsetY;
  };
  const Shot shots[] = {
      {{-0.79471051216273136, 0.12544500112699353},
       13.595517352223396,
       2.6374032154679297,
       0.65180235542356968,
       0.27102953568100929},
      {{-0.83419120393841095, 0.54457503400908791},
       1.812991239130497,
       1.4184098049998284,
       -0.37980884127318859,
       0.19109657779335976},
      {{-1.1851957225069267, 0.27255828010084115},
       96.580117531120777,
       3.5271511964499949,
       -0.17018108628690243,
       -0.76363501325249672},
      {{-0.94506587030513711, 0.55437629467042171},
       172.21324749290943,
       2.0223421856760977,
       -0.32194776646792889,
       0.26704503037035465},
  };
  const game::table::pro::Layout& l = drawnLayout().layout;
  const double R = ballRadius();
  for (const Shot& shot : shots) {
    Simulator s = drawnCloth();
    const int ball = s.addBall(shot.from);
    const game::table::pro::CueHit h =
        game::table::pro::cueHit({game::table::pro::cosDeg(shot.degrees), game::table::pro::sinDeg(shot.degrees)},
                                 shot.speed, shot.offsetX, shot.offsetY, R);
    s.strike(ball, h.velocity, h.spin);
    s.runToRest();
    bool dropped = false;
    for (const game::table::pro::SimEvent& e : s.takeEvents()) dropped = dropped || e.kind == SimEventKind::Pocket;
    EXPECT_EQ(s.escapes(), 0) << shot.degrees;
    // On the cloth, at most a radius into a mouth, or hanging on a hole's edge.
    const Vec2 p = s.at(ball).position;
    bool hanging = false;
    for (const game::table::pro::Pocket& pk : l.pockets) hanging = hanging || norm(p - pk.centre) < pk.dropRadius + R;
    EXPECT_TRUE(dropped || hanging || (std::abs(p.x) <= l.halfLength + R && std::abs(p.y) <= l.halfWidth + R))
        << shot.degrees << " at " << p.x << ", " << p.y;
  }
}

// Over many racks the break spreads the whole rack: every object ball but
// the odd one leaves its spot, nearly all rest more than a diameter from
// it, and the balls end spread over the cloth rather than in a heap at the
// foot.
TEST(ProPhysics, BreakMovesEveryBallOverTwentyRacks) {
  const double R = ballRadius();
  int everyMoved = 0, diameterSum = 0, pocketedSum = 0, scratches = 0;
  double spreadSum = 0, restMax = 0, restMin = 1e9;
  const int racks = 20;
  for (int seed = 1; seed <= racks; ++seed) {
    game::table::ProTable t(drawnTable());
    game::table::TableSetup setup = game::table::TableSetup::eightBall();
    setup.rackSeed = static_cast<std::uint64_t>(seed);
    t.setUp(setup);
    const game::table::pro::Frame& f = t.layout().frame;
    std::map<int, Vec2> start;
    for (const game::table::BallState& b : t.balls()) start[b.index] = f.toMetres(b.position);
    // Straight at the apex and a little either side of it.
    ASSERT_TRUE(t.strikeCue({.cueAngle = 0.1 * ((seed % 5) - 2), .power = 1}).struck);
    // The farthest each ball got from its spot, read every frame.
    std::map<int, double> farthest;
    for (int frames = 0; !t.shotOver() && frames < 60 * 60; ++frames) {
      t.step();
      for (const game::table::BallState& b : t.balls())
        if (b.active) farthest[b.index] = std::max(farthest[b.index], norm(f.toMetres(b.position) - start[b.index]));
    }
    ASSERT_TRUE(t.shotOver()) << seed;
    restMax = std::max(restMax, t.simulator().time());
    restMin = std::min(restMin, t.simulator().time());
    int moved = 0, beyondDiameter = 0;
    Vec2 mid{};
    std::vector<Vec2> left;
    for (const game::table::BallState& b : t.balls()) {
      if (b.index == game::table::kCueBall) {
        scratches += b.active ? 0 : 1;
        continue;
      }
      if (!b.active) {
        ++moved;
        ++beyondDiameter;
        ++pocketedSum;
        continue;
      }
      const Vec2 p = f.toMetres(b.position);
      const double d = norm(p - start[b.index]);
      moved += farthest[b.index] > R ? 1 : 0;
      beyondDiameter += d > 2 * R ? 1 : 0;
      left.push_back(p);
      mid = mid + p;
    }
    everyMoved += moved == 15 ? 1 : 0;
    diameterSum += beyondDiameter;
    mid = (1.0 / static_cast<double>(left.size())) * mid;
    double spread = 0;
    for (const Vec2& p : left) spread += dot(p - mid, p - mid);
    spreadSum += std::sqrt(spread / static_cast<double>(left.size()));
    EXPECT_GE(moved, 14) << "seed " << seed << ", rest after " << t.simulator().time() << " s";
    EXPECT_GE(beyondDiameter, 12) << "seed " << seed;
  }
  const double meanDiameter = static_cast<double>(diameterSum) / racks;
  const double meanSpread = spreadSum / racks;
  figure("break, 20 racks: object balls moved more than a diameter (mean)", meanDiameter, 15, "of 15");
  figure("break, 20 racks: spread of the balls left, rms from their middle (mean)", meanSpread, 0.84,
         "m (uniform cloth)");
  std::printf(
      "[figure] break, 20 racks: %.2f object balls pocketed per break, %d cue ball scratches, rest after "
      "%.2f to %.2f s\n",
      static_cast<double>(pocketedSum) / racks, scratches, restMin, restMax);
  // A break is chaotic: now and then one ball, nudged in the crowd, stays
  // within a radius of its spot (about 2 racks in 100).
  EXPECT_GE(everyMoved, racks - 1);
  EXPECT_GE(meanDiameter, 14);
  // The rack itself is about 0.15 m across; a heap at the foot stays under 0.4 m.
  EXPECT_GE(meanSpread, 0.55);
  EXPECT_GE(restMin, 4);
  EXPECT_LE(restMax, 10);
}

}  // namespace
