/*
 * Pins the classic table's measurements and racks to worked numbers. Sizes are given in table
 * units, and makeTableGeometry turns them into content units by a scale taken from the content
 * area; the racks are then laid out from the resulting geometry. Most tests use an area of 1160 by
 * 782, where the scale is 1 and the numbers can be read directly. Others use half that size or 568
 * by 320, to show which values follow the scale once, twice or not at all.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/shell/globals.h"
#include "game/table/sim/geometry.h"
#include "game/table/sim/rack.h"

namespace {

using game::table::Point;

// At the background's own size the scale is 1 and table units are content units.
game::table::TableGeometry unitTable() { return game::table::makeTableGeometry(1160, 782); }

// A pocket's expected place as an offset from the centre; the test multiplies it by the scale.
struct PocketCase {
  int index;
  double dx, dy;  // from the table centre, table units
};

TEST(TableGeometry, PocketsSitAtTheirIndexedPlaces) {
  const PocketCase cases[] = {
      {1, -474, -249}, {2, -474, 249}, {3, 0, -249}, {4, 0, 249}, {5, 474, -249}, {6, 474, 249},
  };
  // The height keeps the background's proportions, so both sides give the same scale. At 580 by
  // 391 it is 0.5, and pocket 1 lies at (290 - 237, 195.5 - 124.5) = (53, 71).
  for (double w : {1160.0, 580.0}) {
    const auto g = game::table::makeTableGeometry(w, w * 782 / 1160);
    const double s = g.tableScale;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.index);
      const auto& p = g.pocket(c.index);
      EXPECT_EQ(p.index, c.index);
      EXPECT_DOUBLE_EQ(p.centre.x, w / 2 + c.dx * s);
      EXPECT_DOUBLE_EQ(p.centre.y, g.H / 2 + c.dy * s);
      EXPECT_DOUBLE_EQ(p.radius, 24 * s);
    }
  }
}

TEST(TableGeometry, DerivedSizesAtScaleOne) {
  const auto g = unitTable();
  EXPECT_DOUBLE_EQ(g.tableScale, 1);
  EXPECT_DOUBLE_EQ(g.ballSpan, 40);
  EXPECT_DOUBLE_EQ(g.lastBallX, 370);
  EXPECT_DOUBLE_EQ(g.powerSpan, 1012 + 640);
  // Between the end cushions' inner halves: 1012 − 2 × 22 − 2 × 22.
  EXPECT_DOUBLE_EQ(g.tableWidth, 924);
  // Between the side cushions: 2 × 227 − 2 × 22.
  EXPECT_DOUBLE_EQ(g.tableHeight, 410);
}

TEST(TableGeometry, BallSpanTakesTheScaleTwice) {
  const auto g = game::table::makeTableGeometry(580, 391);
  EXPECT_DOUBLE_EQ(g.tableScale, 0.5);
  EXPECT_DOUBLE_EQ(g.ballSpan, 10);
  EXPECT_DOUBLE_EQ(g.ballRadius, 8.5);
  EXPECT_DOUBLE_EQ(g.aimSensorRadius, 17);
  // Only part of the sum follows the scale: 1012 is halved to 506, one 44 is taken off unscaled
  // and the other is scaled twice to 11, which leaves 451. The height has only the twice scaled
  // part, 227 - 11 = 216.
  EXPECT_DOUBLE_EQ(g.tableWidth, 506 - 44 - 11);
  EXPECT_DOUBLE_EQ(g.tableHeight, 227 - 11);
}

// The smaller of width / 1160 and height / 782 wins, so the whole table fits: 1136 by 640 gives
// 0.979 and 0.818, and the height decides.
TEST(TableGeometry, ScaleFollowsTheTighterSide) {
  // Wide: bound by the height; narrow: by the width.
  EXPECT_DOUBLE_EQ(game::table::makeTableGeometry(1136, 640).tableScale, 640.0 / 782);
  EXPECT_DOUBLE_EQ(game::table::makeTableGeometry(1024, 1000).tableScale, 1024.0 / 1160);
}

TEST(TableGeometry, CushionsAndTheirShapes) {
  const auto g = unitTable();
  const Point expected[] = {{580 - 506 + 22, 391},  {580 + 506 - 22, 391},  {580 - 233, 391 - 227},
                            {580 + 233, 391 - 227}, {580 - 233, 391 + 227}, {580 + 233, 391 + 227}};
  // The order matters to users of the array: left end, right end, the two top cushions, then the
  // two bottom ones. The right and bottom ones are the same shapes turned by 180 degrees.
  const double rotation[] = {0, 180, 0, 0, 180, 180};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g.cushions[i].position, expected[i]);
    EXPECT_EQ(g.cushions[i].rotation, rotation[i]);
    EXPECT_EQ(g.cushions[i].kind, i < 2 ? game::table::CushionKind::End : game::table::CushionKind::Side);
  }
  EXPECT_EQ(game::table::endCushionShape(0.5), (std::vector<Point>{{-9, -103.5}, {1, -92.5}, {1, 92.5}, {-9, 103.5}}));
  EXPECT_EQ(game::table::sideCushionShape(1), (std::vector<Point>{{-212, -18}, {212, -18}, {190, 2}, {-190, 2}}));

  // Turned by 180, the bottom cushion's inner face (y = +2 in its own frame)
  // faces up, towards the table.
  const auto bottom = game::table::cushionWorldVertices(g.cushions[4]);
  // A half turn negates both coordinates: (190, 2) becomes (-190, -2), and added to the cushion's
  // position (347, 618) it gives (157, 616).
  EXPECT_EQ(bottom[2], (Point{580 - 233 - 190, 391 + 227 - 2}));
  const auto rightEnd = game::table::cushionWorldVertices(g.cushions[1]);
  EXPECT_EQ(rightEnd[1], (Point{580 + 506 - 22 - 2, 391 + 185}));
}

TEST(TableGeometry, CueStartAndPlacementArea) {
  const auto g = game::table::makeTableGeometry(568, 320);
  EXPECT_DOUBLE_EQ(g.cueStart.x, 568 * 2.0 / 3.0 + 8);
  EXPECT_DOUBLE_EQ(g.cueStart.y, 160);
  // The area for the ball's centre is the playing area less half a ballSpan on each side, centred
  // in the content area.
  EXPECT_DOUBLE_EQ(g.placement.right, (568 + g.tableWidth - g.ballSpan) / 2);
  EXPECT_DOUBLE_EQ(g.placement.left, (568 - g.tableWidth + g.ballSpan) / 2);
  EXPECT_DOUBLE_EQ(g.placement.top, (320 - g.tableHeight + g.ballSpan) / 2);
  EXPECT_DOUBLE_EQ(g.placement.bottom, (320 + g.tableHeight - g.ballSpan) / 2);
  EXPECT_EQ(g.offTable(), (Point{-1136, -640}));

  // With Globals the cue ball starts at the given CUEBALL_X and CUEBALL_Y, here (390, 150), in
  // place of the derived start at two thirds of the width plus 8.
  game::Globals globals;
  globals.W = 568;
  globals.H = 320;
  globals.CUEBALL_X = 390;
  globals.CUEBALL_Y = 150;
  EXPECT_EQ(game::table::makeTableGeometry(globals).cueStart, (Point{390, 150}));
}

TEST(TableGeometry, RefusesAnEmptyContentArea) {
  EXPECT_THROW(game::table::makeTableGeometry(0, 320), std::invalid_argument);
}

TEST(Racks, EightBallColumnsAndNumbers) {
  const auto g = unitTable();
  const auto rack = game::table::eightBallRack(g);
  ASSERT_EQ(rack.size(), 15u);
  // Ball number → (column, y in table units), from the rack's table.
  const struct {
    int ball, column;
    double y;
  } cases[] = {{1, 1, 323},  {5, 1, 459},  {6, 2, 340},  {8, 2, 408},  {9, 2, 442},
               {10, 3, 357}, {12, 3, 425}, {13, 4, 374}, {14, 4, 408}, {15, 5, 391}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ball);
    // The rack is listed by ball number, so ball n is at n - 1. Columns step 29 units to the
    // right, from x = 239 for column 1 to 355 for column 5, where ball 15 stands alone as the
    // apex.
    const auto& spot = rack[c.ball - 1];
    EXPECT_EQ(spot.index, c.ball);
    EXPECT_DOUBLE_EQ(spot.position.x, 580 - (370 - 29 * c.column));
    EXPECT_DOUBLE_EQ(spot.position.y, c.y);
  }
  EXPECT_EQ(rack[7].name, "eightBall");
  EXPECT_EQ(rack[6].name, "solid");
  EXPECT_EQ(rack[8].name, "stripe");
}

TEST(Racks, ApexAtHalfScale) {
  const auto rack = game::table::eightBallRack(game::table::makeTableGeometry(580, 391));
  // The apex sits on the middle line, half of 391, at this scale too.
  EXPECT_DOUBLE_EQ(rack.back().position.y, 195.5);
  EXPECT_EQ(rack.back().index, 15);
}

TEST(Racks, NineBallDiamond) {
  const auto g = unitTable();
  const auto rack = game::table::nineBallRack(g);
  ASSERT_EQ(rack.size(), 9u);
  // Listed by ball number again. The columns hold 1, 2, 3, 2 and 1 balls and step 27 units here,
  // from x = 237 to 345.
  const double ys[] = {377, 362, 396, 347, 381, 415, 362, 396, 377};
  const int columns[] = {1, 2, 2, 3, 3, 3, 4, 4, 5};
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(rack[i].index, i + 1);
    EXPECT_DOUBLE_EQ(rack[i].position.x, 580 - (370 - 27 * columns[i]));
    EXPECT_DOUBLE_EQ(rack[i].position.y, ys[i]);
  }
  EXPECT_EQ(rack[7].name, "eightBall");
  EXPECT_EQ(rack[8].name, "stripe");
}

TEST(Racks, LevelSpotsAreUnscaledOffsetsFromTheCentre) {
  const auto g = game::table::makeTableGeometry(568, 320);
  game::table::LevelLayout level{{{-140, 30}, {-140, -30}}, std::nullopt};
  const auto rack = game::table::levelRack(g, level);
  ASSERT_EQ(rack.size(), 2u);
  // The scale here is about 0.41, yet the level's offsets are added as they are: (284 - 140, 160 +
  // 30) = (144, 190).
  EXPECT_EQ(rack[0].position, (Point{284 - 140, 190}));
  EXPECT_EQ(rack[1].position, (Point{284 - 140, 130}));
  EXPECT_EQ(rack[1].index, 2);
  EXPECT_EQ(rack[1].name, "ball");
  // A level without a cue ball of its own falls back on the geometry's start; once one is set, its
  // offset from the centre is used, 284 + 180 = 464.
  EXPECT_EQ(game::table::levelCueStart(g, level), g.cueStart);
  level.cueBall = game::table::LevelSpot{180, 0};
  EXPECT_EQ(game::table::levelCueStart(g, level), (Point{464, 160}));
}

}  // namespace
