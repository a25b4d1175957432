/*
 * Checks the plane geometry helpers against values worked out by hand; the expected angles are in
 * degrees and grow from +x toward +y, so (0, 10) gives 90 and (0, -10) gives 270.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rules/geometry.h"

namespace rules {
namespace {

struct AngleCase {
  double x2, y2, expected;
};

void PrintTo(const AngleCase& c, std::ostream* os) { *os << "to (" << c.x2 << ", " << c.y2 << ")"; }

class GetAngle : public ::testing::TestWithParam<AngleCase> {};

TEST_P(GetAngle, MeasuresClockwiseFromPlusX) {
  const AngleCase c = GetParam();
  EXPECT_NEAR(getAngle(0, 0, c.x2, c.y2), c.expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Directions, GetAngle,
                         ::testing::Values(AngleCase{10, 0, 0}, AngleCase{0, 10, 90},
                                           AngleCase{-10, 0, 180}, AngleCase{0, -10, 270},
                                           AngleCase{10, 10, 45}, AngleCase{10, -10, 315},
                                           AngleCase{-10, 10, 135}, AngleCase{-10, -10, 225},
                                           // Nearly vertical: the acos argument must not leave [0, 1].
                                           AngleCase{1e-12, -1e6, 270}));

TEST(GetAngle, WorksAwayFromTheOrigin) {
  // The step is √3 along x and 1 along y, so the tangent is 1/√3 and the angle 30 degrees.
  EXPECT_NEAR(getAngle(100, 50, 100 + std::sqrt(3.0), 51), 30, 1e-9);
  EXPECT_NEAR(getAngle(Point{5, 5}, Point{5, -5}), 270, 1e-9);
}

// With equal points a cosine taken as a ratio of lengths would be 0/0. NaN equals nothing, so the
// exact comparison fails on it.
TEST(GetAngle, EqualPointsGiveZeroNotNaN) { EXPECT_EQ(getAngle(3, 4, 3, 4), 0); }

TEST(Geometry, DistanceSpeedAndCosine) {
  EXPECT_DOUBLE_EQ(getVelocity(3, -4), 5);
  EXPECT_DOUBLE_EQ(getDistance(1, 1, 4, 5), 5);
  // The last argument is the side opposite the angle: (9 + 16 - 25) / 24 = 0, and below (1 + 1 -
  // 4) / 2 = -1.
  EXPECT_DOUBLE_EQ(cosineFormula(3, 4, 5), 0);          // right angle opposite 5
  EXPECT_DOUBLE_EQ(cosineFormula(1, 1, 2), -1);          // straight line
  EXPECT_NEAR(cosineFormula(1, 1, 1), 0.5, 1e-12);       // equilateral: 60°
}

}  // namespace
}  // namespace rules
