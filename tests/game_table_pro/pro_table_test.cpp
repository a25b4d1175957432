// The Pro table behind the common table interface: refusals, the event
// budget, determinism, racks, events and the cue ball in hand; and the
// classic table behind the same interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "game/table/sim/pro/make_table_model.h"
#include "game/table/sim/pro/pro_rack.h"
#include "pro_fixture.h"

namespace {

using namespace protest;
using game::table::BallState;
using game::table::TableEventKind;
using game::table::TableKind;

// Starts the setups of the tests that place their own balls; the caller adds the spots and the cue
// ball before setUp.
game::table::TableSetup emptySetup() {
  game::table::TableSetup s;
  s.rack = game::table::RackKind::Empty;
  return s;
}

// Cue ball and ball 1 on a straight line along the table, content units.
game::table::TableSetup twoBalls(const game::table::TableGeometry& g) {
  // On the 568 by 320 table the centre is (284, 160), so the cue ball stands at (344, 160) and
  // ball 1 at (224, 160). A strike at cueAngle 0 drives the cue ball left along that line,
  // straight at ball 1.
  game::table::TableSetup s = emptySetup();
  s.cueBall = game::table::Point{g.centre.x + 60, g.centre.y};
  s.spots = {{1, {g.centre.x - 60, g.centre.y}, "solid"}};
  return s;
}

// Steps the table until the shot is over, and appends the events of each step to `all` if one is
// given. The loop gives up after 3600 steps, a minute of 60 Hz frames, so a shot that never rests
// cannot hang the run; callers that depend on rest must check shotOver() themselves. A table at
// rest is not stepped at all, so strike first.
void runShot(game::table::TableModel& t, game::table::TableEvents* all = nullptr) {
  for (int i = 0; i < 60 * 60 && !t.shotOver(); ++i) {
    t.step();
    for (const game::table::TableEvent& e : t.events())
      if (all) all->push_back(e);
  }
}

// One table takes all the bad strikes in turn, so a refusal that left something behind would also
// show in the cases after it. Comparing the hash covers state that the test does not read field by
// field.
TEST(ProBadInput, StrikesOutsideTheirRangeAreRefusedOnBothTables) {
  // NaN makes every ordered comparison false, so a range check written as "below 0 or above 1"
  // would let it through. That is why the non-finite values have cases of their own beside the
  // ones just out of range.
  const double nan = std::nan(""), inf = INFINITY;
  // Each row breaks a single field; fields left out keep their defaults. A refusal can therefore
  // be put down to that one value.
  const game::table::CueStrike cases[] = {
      {.cueAngle = nan, .power = 0.5},
      {.cueAngle = 0, .power = inf},
      {.cueAngle = 0, .power = nan},
      {.cueAngle = inf, .power = 0.5},
      {.cueAngle = 0, .power = -0.1},
      {.cueAngle = 0, .power = 1.01},
      {.cueAngle = 0, .power = 0.5, .offsetX = nan},
      {.cueAngle = 0, .power = 0.5, .offsetY = -inf},
      {.cueAngle = 0, .power = 0.5, .offsetX = 1.5},
      {.cueAngle = 0, .power = 0.5, .offsetY = -1.2},
  };
  for (TableKind kind : {TableKind::Pro, TableKind::Classic}) {
    auto t = game::table::makeTableModel(kind, drawnTable());
    t->setUp(twoBalls(t->geometry()));
    const std::uint64_t before = t->stateHash();
    for (const game::table::CueStrike& s : cases) {
      const game::table::StrikeOutcome out = t->strikeCue(s);
      EXPECT_FALSE(out.struck) << game::table::tableKindName(kind);
      EXPECT_NE(out.error.find("strike refused"), std::string::npos) << out.error;
      // A strike that was refused in its result but still queued would only show once the clock
      // moves, so the events and the hash are checked after a step.
      t->step();
      EXPECT_TRUE(t->events().empty());
      EXPECT_EQ(t->stateHash(), before) << game::table::tableKindName(kind) << ": " << out.error;
    }
    // A good strike still goes.
    EXPECT_TRUE(t->strikeCue({.cueAngle = 0, .power = 0.5}).struck) << game::table::tableKindName(kind);
  }
}

// The refusals are matched by a piece of their message, so a placement turned down for the wrong
// reason fails too. R is in content units here, like the positions.
TEST(ProBadInput, PlacementsOntoABallOrOffTheClothAreRefused) {
  for (TableKind kind : {TableKind::Pro, TableKind::Classic}) {
    auto t = game::table::makeTableModel(kind, drawnTable());
    const game::table::TableGeometry& g = t->geometry();
    t->setUp(twoBalls(g));
    const double R = g.ballRadius;
    const std::uint64_t before = t->stateHash();
    struct Case {
      int ball;
      game::table::Point at;
      const char* why;
    };
    // Two balls overlap when their centres are closer than 2 R: the first case leaves 1.5 R and
    // the second R. The point given for ball 7 is free, as the accepted placement below uses the
    // same one, so only the ball's number can be the reason there.
    const Case cases[] = {
        {game::table::kCueBall, {g.centre.x - 60 + 1.5 * R, g.centre.y}, "overlaps ball 1"},
        {1, {g.centre.x + 60, g.centre.y + R}, "overlaps ball 0"},
        {game::table::kCueBall, {g.centre.x, 2}, "off the cloth"},
        {game::table::kCueBall, {-50, g.centre.y}, "off the cloth"},
        {game::table::kCueBall, {std::nan(""), g.centre.y}, "not a finite point"},
        {7, {g.centre.x, g.centre.y + 40}, "is not on the table"},
    };
    for (const Case& c : cases) {
      const game::table::Outcome out = t->placeBall(c.ball, c.at);
      EXPECT_FALSE(out.ok) << c.why;
      EXPECT_NE(out.error.find(c.why), std::string::npos) << game::table::tableKindName(kind) << ": " << out.error;
      EXPECT_EQ(t->stateHash(), before) << c.why;
    }
    // Shows that the refusals above came from their arguments and that ball 1 can still be moved
    // after them.
    const game::table::Outcome ok = t->placeBall(1, {g.centre.x, g.centre.y + 40});
    EXPECT_TRUE(ok.ok) << ok.error;
    EXPECT_NEAR(t->ball(1)->position.y, g.centre.y + 40, 1e-4);  // the classic world keeps floats
  }
}

TEST(ProBadInput, NoStrikeOrPlacementWhileTheBallsRoll) {
  game::table::ProTable t(drawnTable());
  t.setUp(twoBalls(t.geometry()));
  ASSERT_TRUE(t.strikeCue({.cueAngle = 0, .power = 0.3}).struck);
  t.step();
  const game::table::StrikeOutcome again = t.strikeCue({.cueAngle = 90, .power = 0.3});
  EXPECT_FALSE(again.struck);
  EXPECT_NE(again.error.find("still moving"), std::string::npos);
  // The point lies 60 units off the line the cue ball runs along, so nothing is in the way and
  // only the motion can cause the refusal.
  EXPECT_FALSE(t.placeBall(1, {t.geometry().centre.x, t.geometry().centre.y + 60}).ok);
}

TEST(ProEventBudget, AShotWithoutRestEndsWithEveryBallStopped) {
  game::table::pro::Params p;
  p.maxEventsPerShot = 12;  // a break needs about a hundred
  game::table::ProTable t(drawnTable(), {}, p);
  t.setUp(game::table::TableSetup::eightBall());
  ASSERT_TRUE(t.strikeCue({.cueAngle = 0, .power = 1}).struck);
  // The message about the spent budget goes to stderr while the table steps, so the capture has to
  // begin before the loop and be read after it.
  testing::internal::CaptureStderr();
  int frames = 0;
  while (!t.shotOver() && frames < 600) {
    t.step();
    ++frames;
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(t.shotOver());
  // The loop itself allows 600 frames; this tighter bound shows that the shot was cut short within
  // a second of play instead of rolling out.
  EXPECT_LT(frames, 60);
  // Reads the count through the base type, as code that holds only a TableModel does.
  EXPECT_EQ(static_cast<const game::table::TableModel&>(t).stalledShots(), 1);
  EXPECT_NE(log.find("no rest after 12 events"), std::string::npos) << log;
  // The velocities must be exactly zero: a ball merely marked Stationary with some speed left
  // would fail.
  for (const BallState& b : t.balls()) {
    EXPECT_EQ(b.motion, game::table::BallMotion::Stationary) << b.index;
    EXPECT_EQ(b.velocity.x, 0);
    EXPECT_EQ(b.velocity.y, 0);
  }
  // The next shot has its own budget and may be played.
  EXPECT_TRUE(t.strikeCue({.cueAngle = 0, .power = 0.1}).struck);
}

// Breaks of the recorded shots below: the set-up's seed and the stick's angle.
struct Recorded {
  std::uint64_t seed;
  double cueAngle;
  double offsetX, offsetY;
};

// Breaks an eight-ball rack at full power on a table of its own, so no state passes from one call
// to the next. Returns the balls as they lie when runShot stops, and the state hash as well if
// `hash` is given.
std::vector<BallState> playRecorded(const Recorded& r, std::uint64_t* hash = nullptr) {
  game::table::ProTable t(drawnTable());
  game::table::TableSetup s = game::table::TableSetup::eightBall();
  s.rackSeed = r.seed;
  t.setUp(s);
  EXPECT_TRUE(t.strikeCue({.cueAngle = r.cueAngle, .power = 1, .offsetX = r.offsetX, .offsetY = r.offsetY}).struck);
  runShot(t);
  if (hash) *hash = t.stateHash();
  return t.balls();
}

TEST(ProDeterminism, RecordedBreaksRestWhereTheyDid) {
  struct Expected {
    Recorded shot;
    int ball;
    double x, y;
  };
  // Content units, exact: any change to the arithmetic moves them.
  const Expected cases[] = {
      {{7, 0.25, 0, 0}, 0, 0x1.56ad298edb369p+8, 0x1.b7e2266ec2f37p+7},
      {{7, 0.25, 0, 0}, 8, 0x1.77cd091e98234p+7, 0x1.9ff25bf232615p+7},
      {{3, -1.5, 0.4, -0.6}, 0, 0x1.741d723edcb74p+8, 0x1.b2f9a4f33ebf6p+7},
      {{3, -1.5, 0.4, -0.6}, 1, 0x1.046e2353ced9dp+7, 0x1.53fe059dede1dp+7},
  };
  for (const Expected& e : cases) {
    // Each case replays its whole break, so two cases with the same shot check two balls of one
    // result. `b` points into this vector and is good for this pass of the loop only.
    const std::vector<BallState> balls = playRecorded(e.shot);
    const BallState* b = nullptr;
    for (const BallState& s : balls)
      if (s.index == e.ball) b = &s;
    ASSERT_NE(b, nullptr);
    // Compared with EXPECT_EQ, so the last bit counts; 0x1.56ad298edb369p+8 is about 342.68. On
    // failure hexfloat prints the new value without rounding, in the notation of the table above.
    EXPECT_EQ(b->position.x, e.x) << "seed " << e.shot.seed << " ball " << e.ball << ": " << std::hexfloat
                                  << b->position.x << " " << b->position.y;
    EXPECT_EQ(b->position.y, e.y) << "seed " << e.shot.seed << " ball " << e.ball;
  }
}

TEST(ProDeterminism, SameShotSameBitsHoweverTheClockIsDriven) {
  std::uint64_t a = 0, b = 0;
  playRecorded({5, 0.7, -0.3, 0.5}, &a);
  playRecorded({5, 0.7, -0.3, 0.5}, &b);
  EXPECT_EQ(a, b);

  // The simulation itself: frames of 1/60 s, odd steps, or straight to rest.
  auto run = [](int mode) {
    game::table::pro::Simulator s = drawnCloth();
    const game::table::pro::ProLayout& l = drawnLayout();
    for (const game::table::BallSpot& spot : game::table::pro::proNineBallRack(l, 11))
      s.addBall(l.frame.toMetres(spot.position));
    // The rack goes in first, so the cue ball is not number 0 in this simulator; strike() needs
    // the index returned here.
    const int cue = s.addBall({0.7, 0.05});
    const game::table::pro::CueHit h = game::table::pro::cueHit({-1, 0.02}, 9, 0.3, 0.6, l.ballRadius);
    s.strike(cue, h.velocity, h.spin);
    // Each time is divided out from the frame number and not summed up, so no rounding error
    // builds up in the clock that drives the run.
    if (mode == 0)
      for (int f = 1; f < 60 * 20; ++f) s.advanceTo(f / 60.0);
    // Sevenths of a second have no exact binary form and mostly fall between the 1/60 s frames, so
    // the clock stops at other moments than in mode 0.
    if (mode == 1)
      for (int f = 1; f < 7 * 20; ++f) s.advanceTo(f / 7.0);
    // Finishes whatever still moves after the nearly 20 seconds of stepping; mode 2 does the whole
    // shot here. All three runs are thus compared in the same final state.
    s.runToRest();
    std::vector<double> out;
    for (int i = 0; i < s.ballCount(); ++i) {
      out.push_back(s.at(i).position.x);
      out.push_back(s.at(i).position.y);
      // Adds whether the ball is still on the table, so a run that pockets a different ball cannot
      // pass on positions alone.
      out.push_back(s.at(i).onTable ? 1 : 0);
    }
    return out;
  };
  const std::vector<double> frames = run(0), odd = run(1), direct = run(2);
  // Comparing the vectors compares every double exactly. That holds only if stopping the clock
  // between events leaves no trace in the later arithmetic.
  EXPECT_EQ(frames, odd);
  EXPECT_EQ(frames, direct);
}

TEST(ProRacks, EightAndNineBallStandards) {
  const game::table::pro::ProLayout& l = drawnLayout();
  const double R = l.ballRadius;
  for (std::uint64_t seed : {0ull, 1ull, 99ull}) {
    const auto eight = game::table::pro::proEightBallRack(l, seed);
    ASSERT_EQ(eight.size(), 15u);
    std::map<int, Vec2> at;
    for (const game::table::BallSpot& s : eight) at[s.index] = l.frame.toMetres(s.position);
    // Apex on the foot spot, towards the cue ball (right); the back row furthest left.
    double minX = 1e9, maxX = -1e9;
    for (auto& [n, p] : at) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
    }
    EXPECT_NEAR(maxX, -game::table::pro::kPlayingLength / 4, 1e-4);
    // The 8 in the middle of the third row.
    EXPECT_NEAR(at[8].y, 0, 1e-4);
    // Neighbours in the rack stand 2 R + kRackGap apart and form equilateral triangles, so one row
    // lies √3/2 of that distance behind the next. The third row is two such steps behind the apex.
    EXPECT_NEAR(at[8].x, maxX - 2 * (2 * R + game::table::pro::kRackGap) * std::sqrt(3.0) / 2, 1e-4);
    // The back corners: one solid, one stripe.
    std::vector<int> corners;
    // Fifteen balls make rows of 1 to 5. The back row therefore has its centres at -2, -1, 0, 1
    // and 2 ball distances from the middle line, and the corners are those at 2 on either side.
    for (auto& [n, p] : at)
      if (p.x < minX + 1e-3 && std::abs(std::abs(p.y) - 2 * (2 * R + game::table::pro::kRackGap)) < 1e-3)
        corners.push_back(n);
    ASSERT_EQ(corners.size(), 2u) << seed;
    // Numbers below 8 are solids and those above are stripes; the two truth values differ only for
    // a mixed pair. The 8 would count as a stripe here, but its place is already fixed by the
    // checks above.
    EXPECT_NE(corners[0] < 8, corners[1] < 8) << "one solid, one stripe";
    for (auto& [n, p] : at) {
      for (auto& [m, q] : at) {
        // Takes each pair once, 105 pairs for 15 balls, and skips a ball against itself. The
        // comparison is strict because racked balls must not even touch.
        if (n < m) {
          EXPECT_GT(norm(p - q), 2 * R) << n << " " << m;
        }
      }
    }

    const auto nine = game::table::pro::proNineBallRack(l, seed);
    ASSERT_EQ(nine.size(), 9u);
    std::map<int, Vec2> n9;
    for (const game::table::BallSpot& s : nine) n9[s.index] = l.frame.toMetres(s.position);
    for (auto& [n, p] : n9) {
      if (n != 1) {
        EXPECT_LT(p.x, n9[1].x) << "the 1 at the apex";
      }
    }
    // The 9 in the middle of the diamond: two rows behind the apex.
    EXPECT_NEAR(n9[9].x, n9[1].x - 2 * (2 * R + game::table::pro::kRackGap) * std::sqrt(3.0) / 2, 1e-4);
    EXPECT_NEAR(n9[9].y, 0, 1e-4);
  }
  // The seed shuffles: two seeds, two orders.
  std::vector<int> a, b;
  // Folds each position into one whole number, x in thousands plus y: (150.25, 160.4) becomes
  // 150410. The ball numbers are not part of it, so the two lists differ only if the same place in
  // the list holds another position.
  for (const auto& s : game::table::pro::proEightBallRack(l, 1))
    a.push_back(static_cast<int>(s.position.x * 1000 + s.position.y));
  for (const auto& s : game::table::pro::proEightBallRack(l, 2))
    b.push_back(static_cast<int>(s.position.x * 1000 + s.position.y));
  EXPECT_NE(a, b);
}

TEST(ProEvents, ContactsPocketsAndRest) {
  game::table::ProTable t(drawnTable());
  const game::table::TableGeometry& g = t.geometry();
  // Ball 1 just in front of pocket 3 (top middle), the cue ball below it.
  const game::table::Point pocket = g.pocket(3).centre;
  game::table::TableSetup s = emptySetup();
  // y grows downwards, so adding to the pocket's y goes into the table. Pocket, ball 1 and cue
  // ball share one x, with 80 units between the two balls, and a straight shot sinks ball 1.
  s.spots = {{1, {pocket.x, pocket.y + 60}, "solid"}};
  s.cueBall = game::table::Point{pocket.x, pocket.y + 140};
  t.setUp(s);
  ASSERT_TRUE(t.strikeCue({.cueAngle = 90, .power = 0.2}).struck);  // the stick below: the ball goes up
  game::table::TableEvents all;
  runShot(t, &all);
  std::vector<TableEventKind> kinds;
  for (const auto& e : all) kinds.push_back(e.kind);
  // Returns the first event of the kind. If there is none, it records a failure and hands back a
  // default event, so the remaining checks still run.
  auto find = [&](TableEventKind k) {
    for (const auto& e : all)
      if (e.kind == k) return e;
    ADD_FAILURE() << game::table::eventKindName(k) << " missing";
    return game::table::TableEvent{};
  };
  const game::table::TableEvent hit = find(TableEventKind::CueBallHit);
  EXPECT_EQ(hit.ball, 1);
  EXPECT_TRUE(hit.first);
  EXPECT_GT(hit.speed, 100);  // content units/s
  const game::table::TableEvent click = find(TableEventKind::BallContact);
  // The contact may name its two balls in either order; with the cue ball as 0 and the other as 1
  // the sum is 1 both ways.
  EXPECT_EQ(click.ball + click.other, 1);
  // CueBallHit and BallContact report the same collision, so they must carry the same speed.
  EXPECT_DOUBLE_EQ(click.speed, hit.speed);
  const game::table::TableEvent pocketed = find(TableEventKind::BallPocketed);
  EXPECT_EQ(pocketed.pocket, 3);
  const game::table::TableEvent sinking = find(TableEventKind::BallSinking);
  const game::table::TableEvent sunk = find(TableEventKind::BallSunk);
  EXPECT_EQ(sunk.frame - sinking.frame, 12);  // the 200 ms fade
  EXPECT_EQ(kinds.back(), TableEventKind::AtRest);
  EXPECT_EQ(t.hits(), std::vector<int>{1});
  // A sunk ball can still be looked up: it is no longer active but keeps its record of having been
  // touched.
  EXPECT_FALSE(t.ball(1)->active);
  EXPECT_TRUE(t.ball(1)->hasTouched);
}

TEST(ProEvents, SpinReadsInTheContentFrame) {
  game::table::ProTable t(drawnTable());
  t.setUp(twoBalls(t.geometry()));
  // The stick on the right (angle 0): the ball goes left; follow and right side.
  ASSERT_TRUE(t.strikeCue({.cueAngle = 0, .power = 0.2, .offsetX = 0.5, .offsetY = 0.8}).struck);
  t.step();
  // With z pointing into the cloth, the contact point lies at +z from the ball's centre, and
  // rolling without slip gives velocity.x = -R * spin.y. Motion to the left therefore needs a
  // positive spin.y. A positive turn about z is clockwise on the screen, since y points down.
  const BallState c = *t.ball(game::table::kCueBall);
  EXPECT_LT(c.velocity.x, 0);
  // Rolling left with y down and z into the cloth: spin about +y.
  EXPECT_GT(c.spin.y, 0);
  // Right side seen from behind the stick turns the ball anticlockwise on screen.
  EXPECT_LT(c.spin.z, 0);
  EXPECT_DOUBLE_EQ(c.angularVelocity, c.spin.z * 180 / 3.14159265358979323846);
  EXPECT_TRUE(c.awake);
}

TEST(ProBallInHand, StartMoveRefuseAndConfirm) {
  game::table::ProTable t(drawnTable());
  const game::table::TableGeometry& g = t.geometry();
  t.setUp(twoBalls(g));
  t.startBallInHand();
  EXPECT_TRUE(t.isFindingPlace());
  EXPECT_FALSE(t.ball(game::table::kCueBall)->active);
  EXPECT_FALSE(t.strikeCue({.cueAngle = 0, .power = 0.5}).struck);
  // Only 3 units from ball 1's centre, so the place is taken. The refused confirmation must leave
  // the ball in hand, because the calls below go on moving it.
  t.placeCueBall({g.centre.x - 60, g.centre.y + 3});  // on ball 1
  EXPECT_FALSE(t.canPlace());
  EXPECT_FALSE(t.confirmPlacement());
  t.placeCueBall({g.centre.x, g.centre.y + 50});
  // One axis is given and the other left out. A value of 1.0 moves the ball kPlaceTravel units
  // along x, and the result is rounded down to a whole unit.
  t.moveCueBall(1.0, std::nullopt);
  EXPECT_EQ(t.handPosition().x, std::floor(g.centre.x + game::table::kPlaceTravel));
  EXPECT_TRUE(t.canPlace());
  EXPECT_TRUE(t.confirmPlacement());
  EXPECT_FALSE(t.isFindingPlace());
  EXPECT_TRUE(t.ball(game::table::kCueBall)->active);
  // Exact equality: the ball must come back to the table at the very place shown while it was in
  // hand.
  EXPECT_EQ(t.ball(game::table::kCueBall)->position.x, t.handPosition().x);
  EXPECT_TRUE(t.strikeCue({.cueAngle = 0, .power = 0.5}).struck);
}

TEST(ProTableModel, BothTablesAimAlike) {
  // The same layout, the same aim line: the ray queries of the two models agree.
  for (double angle : {0.0, 10.0, 90.0, 200.0}) {
    // Both tables are built anew for each angle and asked before any strike, so the answers depend
    // on the layout alone.
    auto classic = game::table::makeTableModel(TableKind::Classic, drawnTable());
    auto pro = game::table::makeTableModel(TableKind::Pro, drawnTable());
    EXPECT_EQ(classic->kind(), TableKind::Classic);
    EXPECT_EQ(pro->kind(), TableKind::Pro);
    classic->setUp(twoBalls(classic->geometry()));
    pro->setUp(twoBalls(pro->geometry()));
    const game::table::AimPath a = classic->aimPath(angle), b = pro->aimPath(angle);
    EXPECT_EQ(a.hit, b.hit) << angle;
    EXPECT_EQ(a.kind, b.kind) << angle;
    EXPECT_EQ(a.index, b.index) << angle;
    EXPECT_NEAR(a.to.x, b.to.x, 0.05) << angle;
    EXPECT_NEAR(a.to.y, b.to.y, 0.05) << angle;
    // The bounced leg starts at the hit point, where the models may already differ a little, and
    // that difference can grow along it; hence twice the tolerance.
    EXPECT_NEAR(a.bounceEnd.x, b.bounceEnd.x, 0.1) << angle;
    EXPECT_NEAR(a.bounceEnd.y, b.bounceEnd.y, 0.1) << angle;
  }
  EXPECT_EQ(game::table::tableKindFromName("pro"), TableKind::Pro);
  EXPECT_EQ(game::table::tableKindFromName("classic"), TableKind::Classic);
  // Names must match as they stand: a capital letter and a trailing blank are not tidied up into
  // "pro".
  EXPECT_EQ(game::table::tableKindFromName("Pro "), std::nullopt);
}

}  // namespace

namespace {

// Random layouts and random strikes (the benchmark runs ten thousand): every
// shot rests, no ball ends inside another, inside a cushion or off the table.
TEST(ProRandomShots, EveryShotRestsOnTheCloth) {
  // One table plays all 300 shots, so each setUp must also clear what the shot before it left.
  game::table::ProTable t(drawnTable());
  const game::table::pro::ProLayout& L = t.layout();
  const double R = L.ballRadius;
  game::table::pro::SeededRandom rng(4242);
  // Scales a whole number below 2^30 to a fraction from 0 up to, but not including, 1. The fixed
  // seed gives the same layouts and strikes in every run, so a failing shot number can be played
  // again.
  auto unit = [&] { return static_cast<double>(rng.below(1 << 30)) / (1 << 30); };
  for (int shot = 0; shot < 300; ++shot) {
    game::table::TableSetup s = emptySetup();
    std::vector<Vec2> at;
    const int n = 1 + rng.below(15);
    // Draws n + 1 places, at[0] for the cue ball and at[1] to at[n] for the others. A place closer
    // than 2 R to an earlier one is dropped and drawn again.
    while (static_cast<int>(at.size()) < n + 1) {
      // Centres stay R inside the cloth's edge, so no ball starts in a cushion. Braces evaluate
      // from left to right, which fixes that x is drawn before y.
      const Vec2 p{(2 * unit() - 1) * (L.layout.halfLength - R), (2 * unit() - 1) * (L.layout.halfWidth - R)};
      bool free = true;
      for (const Vec2& q : at) free = free && norm(p - q) >= 2 * R;
      if (free) at.push_back(p);
    }
    s.cueBall = L.frame.toContent(at[0]);
    for (int k = 1; k <= n; ++k) s.spots.push_back({k, L.frame.toContent(at[static_cast<std::size_t>(k)]), "ball"});
    t.setUp(s);
    // Both offsets are drawn on their own from -1 to 1, so strikes with both near their limits
    // occur and must be accepted too.
    ASSERT_TRUE(t.strikeCue({.cueAngle = 360 * unit(),
                             .power = 0.06 + 0.94 * unit(),
                             .offsetX = 2 * unit() - 1,
                             .offsetY = 2 * unit() - 1})
                    .struck);
    runShot(t);
    ASSERT_TRUE(t.shotOver()) << "shot " << shot;
    std::vector<Vec2> rest;
    for (const BallState& b : t.balls()) {
      if (!b.active) continue;
      const Vec2 p = L.frame.toMetres(b.position);
      // A ball whose centre is within dropRadius + R of a pocket may rest in its mouth, outside
      // the rectangle that bounds the others.
      bool hanging = false;
      for (const game::table::pro::Pocket& pk : L.layout.pockets)
        hanging = hanging || norm(p - pk.centre) < pk.dropRadius + R;
      EXPECT_TRUE(hanging || (std::abs(p.x) <= L.layout.halfLength + R && std::abs(p.y) <= L.layout.halfWidth + R))
          << "shot " << shot << " ball " << b.index;
      // Finds the point of the cushion edge nearest to the ball. u is the share of the way from a
      // to b, held within 0 and 1, so a ball past an end is measured to that end point. The
      // division needs a segment of non-zero length.
      for (const game::table::pro::Segment& seg : L.layout.segments) {
        const Vec2 d = seg.b - seg.a;
        const double u = std::clamp(dot(p - seg.a, d) / dot(d, d), 0.0, 1.0);
        EXPECT_GE(norm(p - (seg.a + u * d)), R - 1e-9) << "shot " << shot << " ball " << b.index;
      }
      // `rest` holds the balls already checked, so each pair is measured once. The 1e-9 m leaves
      // room for rounding on the way through content units.
      for (const Vec2& q : rest) EXPECT_GE(norm(p - q), 2 * R - 1e-9) << "shot " << shot << " ball " << b.index;
      rest.push_back(p);
    }
  }
  // A shot stopped by the event budget also counts as over, so only this count shows that every
  // shot came to rest by itself.
  EXPECT_EQ(t.stalledShots(), 0);
}

}  // namespace
