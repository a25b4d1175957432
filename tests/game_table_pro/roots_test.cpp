// Event-time roots and the table's own sin, cos and exp.

#include <gtest/gtest.h>

#include <cmath>

#include "game/table/sim/pro/det_math.h"
#include "game/table/sim/pro/roots.h"

namespace {

using game::table::pro::firstCrossing;
using game::table::pro::kNever;

// Evaluates the quartic with the constant term first, the order firstCrossing takes: {0.75, -2, 1,
// 0, 0} at 0.5 gives 0.75 - 1 + 0.25 = 0.
double eval(const double c[5], double t) { return (((c[4] * t + c[3]) * t + c[2]) * t + c[1]) * t + c[0]; }

// The polynomial stands for a gap, and the wanted time is when it closes. A gap that starts a hair
// below zero but opens is no event: -1e-12 + t - t² first rises through zero and counts only when
// it falls back near t = 1.
TEST(ProRoots, FirstCrossingFromAbove) {
  struct Case {
    const char* name;
    double c[5];
    double horizon;
    double expected;  // kNever: none
  };
  const Case cases[] = {
      // (t − 1)(t − 2)(t − 3)(t − 4)
      {"quartic with four roots", {24, -50, 35, -10, 1}, 10, 1},
      {"quadratic", {0.75, -2, 1, 0, 0}, 10, 0.5},
      {"linear", {2, -4, 0, 0, 0}, 10, 0.5},
      {"graze that never touches", {1 + 1e-9, -2, 1, 0, 0}, 10, kNever},
      {"root beyond the horizon", {24, -50, 35, -10, 1}, 0.9, kNever},
      {"touching and closing: now", {0, -1, 1, 0, 0}, 10, 0},
      {"touching and parting, back later", {-1e-12, 1, -1, 0, 0}, 10, 1 - 1e-12},
      {"overlap and parting, never back", {-1e-12, 1, 1, 0, 0}, 10, kNever},
      {"constant above zero", {1, 0, 0, 0, 0}, 10, kNever},
  };
  for (const Case& c : cases) {
    const double t = firstCrossing(c.c, c.horizon);
    if (c.expected == kNever) {
      EXPECT_EQ(t, kNever) << c.name;
      continue;
    }
    EXPECT_NEAR(t, c.expected, 1e-12) << c.name;
    // Rounding may put the time slightly beside the root. It has to fall on the side where the gap
    // is not yet negative, or the event would begin with an overlap.
    if (t > 0) {
      EXPECT_GE(eval(c.c, t), 0) << c.name << ": taken before the touch";
    }
  }
}

TEST(ProRoots, NearDoubleRootIsSeparated) {
  // Expand (t − a)(t − b)(t + 1)(t + 2) with a, b 1e-7 apart.
  const double a = 0.5, b = 0.5000001;
  const double p[3] = {a * b, -(a + b), 1};  // (t − a)(t − b)
  const double q[3] = {2, 3, 1};             // (t + 1)(t + 2)
  double c[5] = {0, 0, 0, 0, 0};
  // Multiplies the two quadratics: the powers i and j add up, so the products collect in c[i + j].
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[i + j] += p[i] * q[j];
  // The first of the two, as well as the conditioning allows (about 1e-9).
  EXPECT_NEAR(firstCrossing(c, 10), a, 2e-9);
}

TEST(ProRoots, QuadraticWithoutCancellation) {
  double r[2];
  // The usual formula would subtract two numbers near 1e8 to get the small root and lose nearly
  // all its digits. The roots multiply to 1, which gives 1e-8 from the large one.
  ASSERT_EQ(game::table::pro::quadraticRoots(1, -1e8, 1, r), 2);
  EXPECT_NEAR(r[0], 1e-8, 1e-22);
  EXPECT_NEAR(r[1], 1e8, 1e-6);
  EXPECT_EQ(game::table::pro::quadraticRoots(1, 0, 1, r), 0);
}

TEST(ProDetMath, SinCosAndExp) {
  struct Exact {
    double deg, s, c;
  };
  // Quarter turns must come out exact, also for negative angles and several turns; std::sin of a
  // rounded π is not exactly 0.
  for (const Exact& e : {Exact{0, 0, 1}, Exact{90, 1, 0}, Exact{180, 0, -1}, Exact{270, -1, 0}, Exact{-90, -1, 0},
                         Exact{360, 0, 1}, Exact{-720, 0, 1}}) {
    EXPECT_EQ(game::table::pro::sinDeg(e.deg), e.s) << e.deg;
    EXPECT_EQ(game::table::pro::cosDeg(e.deg), e.c) << e.deg;
  }
  const double pi = 3.14159265358979323846;
  // The reference rounds d·π/180 itself, so a few ulps apart.
  for (double d = -400; d <= 400; d += 0.37) {
    EXPECT_NEAR(game::table::pro::sinDeg(d), std::sin(d * pi / 180), 2e-15) << d;
    EXPECT_NEAR(game::table::pro::cosDeg(d), std::cos(d * pi / 180), 2e-15) << d;
  }
  // Checks the ratio, since exp(-30) is about 9e-14 and an absolute tolerance of 1e-13 would
  // accept even 0.
  for (double x = 0; x >= -30; x -= 0.173) EXPECT_NEAR(game::table::pro::expNeg(x) / std::exp(x), 1, 1e-13) << x;
  EXPECT_EQ(game::table::pro::expNeg(-800), 0);
  EXPECT_EQ(game::table::pro::expNeg(0), 1);
}

}  // namespace
