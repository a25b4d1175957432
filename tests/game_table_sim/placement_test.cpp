#include <gtest/gtest.h>

#include "game/table/sim/placement.h"
#include "game/table/sim/table.h"

namespace {

using game::table::Point;

const game::table::PlacementLimits kLimits{100, 400, 50, 250};

TEST(MoveCueBall, TravelAndFloor) {
  const struct {
    Point from;
    std::optional<double> dx, dy;
    Point to;
  } cases[] = {
      {{200, 100}, 1.0, std::nullopt, {202, 100}},  // full right: 2 units
      {{200, 100}, -1.0, 1.0, {198, 102}},
      {{200, 100}, 0.3, std::nullopt, {200, 100}},         // small positive: floored away
      {{200, 100}, -0.3, std::nullopt, {199, 100}},        // the same negative: one unit
      {{200.5, 100.5}, -0.5, std::nullopt, {199, 100.5}},  // an arrow press: one unit left
      {{200.5, 100.5}, std::nullopt, 0.5, {200.5, 101}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(game::table::moveCueBall(c.from, c.dx, c.dy, kLimits), c.to) << c.from.x << "," << c.from.y;
  }
}

TEST(MoveCueBall, HeldFullyRightStopsOneUnitInsideTheLimit) {
  Point p{390, 150};
  std::vector<double> xs;
  for (int f = 0; f < 10; ++f) {
    p = game::table::moveCueBall(p, 1.0, 0.0, kLimits);
    xs.push_back(p.x);
  }
  EXPECT_EQ(xs[0], 392);
  EXPECT_EQ(xs[4], 400);  // on the limit itself: not beyond, so it stays
  EXPECT_EQ(xs[5], 399);  // 402 is beyond: one unit inside
  EXPECT_EQ(xs[9], 399);
  // Every limit, including an axis that is not moved.
  EXPECT_EQ(game::table::moveCueBall({90, 300}, std::nullopt, std::nullopt, kLimits), (Point{101, 249}));
  EXPECT_EQ(game::table::moveCueBall({500, 10}, std::nullopt, std::nullopt, kLimits), (Point{399, 51}));
}

TEST(PlaceRect, IsTheCentrePlusMinusHalfASpan) {
  const auto r = game::table::placeRect({100, 50}, 10);
  EXPECT_EQ(r.min, (Point{95, 45}));
  EXPECT_EQ(r.max, (Point{105, 55}));
}

class BallInHand : public ::testing::Test {
 protected:
  game::table::Table t{game::table::makeTableGeometry(1160, 782)};  // scale 1: ballSpan 40, radius 17
  Point ball{500, 400};

  void SetUp() override {
    game::table::TableSetup s;
    s.rack = game::table::RackKind::Empty;
    s.spots = {{1, ball, "solid"}};
    s.cueBall = Point{800, 400};
    t.setUp(s);
    t.startBallInHand();
  }
};

TEST_F(BallInHand, BoundingBoxesDecideTheSpot) {
  // (offset from the object ball, can place). The place rectangle is ±20,
  // the ball's box ±17: they overlap closer than 37 on both axes.
  const struct {
    Point offset;
    bool free;
  } cases[] = {
      {{30, 30}, false},  // diagonal: circles 42 apart do not touch, the boxes overlap
      {{36, 36}, false}, {{38, 38}, true}, {{40, 0}, true}, {{0, 36}, false}, {{0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset.x << "," << c.offset.y);
    t.placeCueBall({ball.x + c.offset.x, ball.y + c.offset.y});
    EXPECT_EQ(t.canPlace(), c.free);
  }
}

TEST_F(BallInHand, ConfirmOnATakenSpotChangesNothing) {
  t.placeCueBall({ball.x + 30, ball.y + 30});
  EXPECT_FALSE(t.confirmPlacement());
  EXPECT_TRUE(t.isFindingPlace());
  EXPECT_FALSE(t.ball(game::table::kCueBall)->active);
  // Refused spots do not block a strike either: it is refused while in hand.
  EXPECT_FALSE(t.strike(0, 1, 0).strikes);

  t.placeCueBall({ball.x + 30, ball.y + 60});
  ASSERT_TRUE(t.confirmPlacement());
  EXPECT_FALSE(t.isFindingPlace());
  const auto cue = *t.ball(game::table::kCueBall);
  EXPECT_TRUE(cue.active);
  EXPECT_NEAR(cue.position.x, ball.x + 30, 1e-3);
  EXPECT_NEAR(cue.position.y, ball.y + 60, 1e-3);
}

TEST_F(BallInHand, JoystickMovesTheBallAndTheTestFollows) {
  t.placeCueBall({ball.x + 45, ball.y});
  EXPECT_TRUE(t.canPlace());
  // Four frames fully left: 8 units, into the ball's box.
  for (int f = 0; f < 4; ++f) t.moveCueBall(-1.0, 0.0);
  EXPECT_EQ(t.handPosition(), (Point{ball.x + 37, ball.y}));
  EXPECT_EQ(t.placeRect().min.x, ball.x + 37 - 20);
  EXPECT_FALSE(t.canPlace());
  // The inactive cue ball is not in the world: stepping does not move it.
  t.step();
  EXPECT_FALSE(t.canPlace());
  const double right = t.geometry().placement.right;
  for (int f = 0; f < 400; ++f) t.moveCueBall(1.0, std::nullopt);
  EXPECT_EQ(t.placeRect().min.x + 20, right - 1);
}

}  // namespace
