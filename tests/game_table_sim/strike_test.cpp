/*
 * Checks how a cue stroke becomes motion, first as arithmetic and then on a simulated table. The
 * slider and plan tests call free functions with plain numbers, so they need no table. The fixture
 * tests rack a table, apply a stroke, step once and read the cue ball back. That order matters:
 * setUp gives each stroke a fresh rack, and velocity and spin are read only after the step has
 * integrated the force.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "game/shell/constants.h"
#include "game/table/sim/strike.h"
#include "game/table/sim/table.h"

namespace {

using game::table::Point;

TEST(PowerSlider, ReleaseFractionIsNotClamped) {
  // A slider 200 wide whose left edge is at 40.
  EXPECT_DOUBLE_EQ(game::table::sliderFraction(240, 40, 200), 1);
  // A release past the right end gives more than full power: (260 - 40) / 200 = 1.1. Strokes
  // depend on this overshoot, as the force below scales with it.
  EXPECT_DOUBLE_EQ(game::table::sliderFraction(260, 40, 200), 1.1);
  EXPECT_DOUBLE_EQ(game::table::sliderFraction(50, 40, 200), 0.05);
  EXPECT_DOUBLE_EQ(game::table::sliderFraction(20, 40, 200), -0.1);
}

// The strike threshold is strict, so exactly 0.05 is refused while 0.0500001 goes through. The
// burst needs power equal to 1: an overshoot of 1.1 still strikes, but without a burst.
TEST(PowerSlider, Thresholds) {
  const struct {
    double power;
    bool strikes;
    bool burst;
  } cases[] = {
      {-0.1, false, false}, {0, false, false},       {0.05, false, false}, {0.0500001, true, false},
      {0.5, true, false},   {0.999999, true, false}, {1, true, true},      {1.1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.power);
    const auto plan = game::table::planStrike({100, 100}, 0, c.power, 0, 10);
    EXPECT_EQ(plan.strikes, c.strikes);
    EXPECT_EQ(plan.burst, c.burst);
    EXPECT_DOUBLE_EQ(plan.force, c.strikes ? game::MAX_FORCE * c.power : 0);
  }
  EXPECT_DOUBLE_EQ(game::table::planStrike({0, 0}, 0, 1.1, 0, 10).force, 1.1 * game::MAX_FORCE);
}

// The angle says where the stick lies, and the ball leaves the opposite way. Screen y grows
// downwards, so a stick at 90 is below the ball and drives it up, (0, -1). The 14 is half of the
// 28 N maximum.
TEST(Strike, ForcePointsAwayFromTheStick) {
  const struct {
    double angle;
    Point unit;  // expected force direction
  } cases[] = {{0, {-1, 0}},
               {90, {0, -1}},
               {180, {1, 0}},
               {270, {0, 1}},
               {45, {-std::numbers::sqrt2 / 2, -std::numbers::sqrt2 / 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    const auto plan = game::table::planStrike({50, 60}, c.angle, 0.5, 0, 10);
    EXPECT_NEAR(plan.forceVector.x, 14 * c.unit.x, 1e-12);
    EXPECT_NEAR(plan.forceVector.y, 14 * c.unit.y, 1e-12);
  }
}

TEST(Strike, CentreChoiceActsAtTheCentreWithoutSpin) {
  const auto plan = game::table::planStrike({50, 60}, 30, 1, 0, 10);
  EXPECT_EQ(plan.applicationPoint, (Point{50, 60}));
  EXPECT_EQ(plan.torque, 0);
  EXPECT_EQ(plan.spinArm, 0);
  // The burst sits half a span left of the centre, 50 - 10 / 2 = 45, even though the cue is at 30
  // degrees here.
  EXPECT_EQ(plan.burstAt, (Point{45, 60}));
}

TEST(Strike, OffCentreChoicesGiveTheSameTorque) {
  const double ballSpan = 10;
  // The arm is half a span plus 2 units, and dividing by 60 turns units into metres: -(5 + 2) / 60
  // × 28 is about -3.27. The offset does not appear, so even 0.01 gets the full torque and its
  // sign does not reverse the spin.
  const double expected = -(ballSpan / 2 + 2) / 60 * game::MAX_FORCE;
  for (double offset : {-1.0, -0.3, 0.01, 0.9, 1.0}) {
    SCOPED_TRACE(offset);
    const auto plan = game::table::planStrike({50, 60}, 0, 1, offset, ballSpan);
    EXPECT_DOUBLE_EQ(plan.torque, expected);
    // Cue along +x: P is (k, 0) of the upper circle, k = offset × ballSpan.
    EXPECT_DOUBLE_EQ(plan.applicationPoint.x, 50 + offset * ballSpan);
    EXPECT_DOUBLE_EQ(plan.applicationPoint.y, 60 - (ballSpan / 2 + 2));
  }
  // The arcade table's circles sit 4 beyond half a span.
  EXPECT_DOUBLE_EQ(game::table::planStrike({0, 0}, 0, 1, 0.5, ballSpan, game::table::kArcadeStrikeArmExtra).torque,
                   -(ballSpan / 2 + 4) / 60 * game::MAX_FORCE);
}

class StrikeOnTable : public ::testing::Test {
 protected:
  // Half scale: a ball of radius 8.5 units.
  game::table::Table t{game::table::makeTableGeometry(580, 391)};

  // Racks afresh on every call, so results from successive strokes can be compared exactly. A
  // single step shows the stroke's own effect, less one step of damping.
  game::table::BallState strikeAndStep(double angle, double power, double offset) {
    t.setUp(game::table::TableSetup::eightBall());
    t.strike(angle, power, offset);
    t.step();
    return *t.ball(game::table::kCueBall);
  }
};

TEST_F(StrikeOnTable, FullPowerLeavesAtAboutNineMetresASecond) {
  // Velocities are in table units, 60 to the metre: 9.24 m/s is about 554 units/s, and damping
  // brings it near 549.
  const auto cue = strikeAndStep(0, 1, 0);
  // 28 N for 1/60 s on 0.8 kg/m² × π (8.5/60 m)² is 9.24 m/s, less a step of damping.
  EXPECT_NEAR(cue.velocity.x, -549, 3);
  EXPECT_NEAR(cue.velocity.y, 0, 1e-3);
}

TEST_F(StrikeOnTable, SpinIsIdenticalForEveryOffCentreChoice) {
  const auto centre = strikeAndStep(0, 0.8, 0);
  const auto left = strikeAndStep(0, 0.8, -0.3);
  const auto right = strikeAndStep(0, 0.8, 0.9);
  EXPECT_EQ(centre.angularVelocity, 0);
  EXPECT_LT(left.angularVelocity, 0);  // anticlockwise on screen
  EXPECT_EQ(left.angularVelocity, right.angularVelocity);
  EXPECT_EQ(left.velocity, centre.velocity);
  EXPECT_EQ(right.velocity, centre.velocity);
}

TEST_F(StrikeOnTable, ForceAtAPointTurnsLikeThePlan) {
  // The online form of a shot: the force and where it acted, relative to
  // the centre. Same motion and, up to rounding, the same spin as the plan.
  t.setUp(game::table::TableSetup::eightBall());
  const auto c = *t.ball(game::table::kCueBall);
  const auto plan = game::table::planStrike(c.position, 37, 0.7, 0.6, t.geometry().ballSpan);
  t.applyStrike(plan);
  t.step();
  const auto planned = *t.ball(game::table::kCueBall);

  t.setUp(game::table::TableSetup::eightBall());
  // strikeAt takes the contact point relative to the ball's centre, whereas the plan holds it in
  // table coordinates, so the centre is subtracted first.
  const Point ct{plan.applicationPoint.x - plan.centre.x, plan.applicationPoint.y - plan.centre.y};
  ASSERT_TRUE(t.strikeAt(plan.forceVector, ct));
  t.step();
  const auto replayed = *t.ball(game::table::kCueBall);
  EXPECT_EQ(replayed.velocity, planned.velocity);
  // The spin here comes from force and lever arm rather than from the plan's torque, hence a
  // relative tolerance instead of equality. The part of the arm along the cue is parallel to the
  // force and adds no torque.
  EXPECT_NEAR(replayed.angularVelocity, planned.angularVelocity, 1e-4 * std::abs(planned.angularVelocity));
  EXPECT_LT(replayed.angularVelocity, 0);

  // A centre strike sent online: offset 0, no spin, as strikeWithForce.
  t.setUp(game::table::TableSetup::eightBall());
  t.strikeAt({-14, 0}, {0, 0});
  t.step();
  EXPECT_EQ(t.ball(game::table::kCueBall)->angularVelocity, 0);
}

// Both strokes use the same geometry, so the arms differ only through the set-up: 4 units beyond
// half a span against 2.
TEST_F(StrikeOnTable, ArcadeTableUsesTheLongerArm) {
  t.setUp(game::table::TableSetup::arcade({{{-140, 0}}, std::nullopt}));
  const auto arcade = t.strike(0, 1, 0.5);
  t.setUp(game::table::TableSetup::eightBall());
  const auto eight = t.strike(0, 1, 0.5);
  const double span = t.geometry().ballSpan;
  EXPECT_DOUBLE_EQ(arcade.spinArm, span / 2 + 4);
  EXPECT_DOUBLE_EQ(eight.spinArm, span / 2 + 2);
}

// A refused stroke must leave no trace: the ball stays put, no shot begins that would have to come
// to rest, and the aim sensors stay available for the next aim.
TEST_F(StrikeOnTable, CancelledPowerMovesNothing) {
  t.setUp(game::table::TableSetup::eightBall());
  const auto before = *t.ball(game::table::kCueBall);
  const auto plan = t.strike(0, 0.05, 0);
  t.step();
  EXPECT_FALSE(plan.strikes);
  EXPECT_EQ(t.ball(game::table::kCueBall)->velocity, (Point{0, 0}));
  EXPECT_EQ(t.ball(game::table::kCueBall)->position, before.position);
  EXPECT_TRUE(t.shotOver());
  EXPECT_FALSE(t.aimSensorsHidden());
}

}  // namespace
