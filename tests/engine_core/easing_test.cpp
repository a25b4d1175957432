/*
 * Checks the easing curves by name and by value. Names are built from a kind and a family, such as
 * "inOutQuad", and each curve must run from 0 to 1; a few known points then fix the shapes.
 */
#include "engine/core/easing.h"

#include <gtest/gtest.h>

#include <string>

TEST(Easing, EveryCurveStartsAtZeroAndEndsAtOne) {
  const char* names[] = {"linear"};
  const char* families[] = {"Quad", "Cubic", "Quart", "Quint", "Sine", "Expo", "Circ", "Back", "Elastic", "Bounce"};
  const char* kinds[] = {"in", "out", "inOut", "outIn"};
  auto check = [&](const std::string& name) {
    engine::Easing f = engine::easing::byName(name);
    // Inside a lambda ASSERT leaves only the lambda, so a missing curve is not called and the
    // remaining names are still checked.
    ASSERT_NE(f, nullptr) << name;
    EXPECT_NEAR(f(0.0), 0.0, 1e-9) << name;
    EXPECT_NEAR(f(1.0), 1.0, 1e-9) << name;
  };
  for (auto n : names) check(n);
  for (auto fam : families)
    for (auto k : kinds) check(std::string(k) + fam);
  EXPECT_EQ(engine::easing::byName("outWobble"), nullptr);
}

TEST(Easing, ShapesAtTheMiddle) {
  using namespace engine::easing;
  EXPECT_DOUBLE_EQ(linear(0.25), 0.25);
  EXPECT_DOUBLE_EQ(inQuad(0.5), 0.25);
  // The mirror of inQuad: 1 - 0.5 x 0.5 = 0.75.
  EXPECT_DOUBLE_EQ(outQuad(0.5), 0.75);
  EXPECT_DOUBLE_EQ(inOutQuad(0.5), 0.5);
  EXPECT_NEAR(outExpo(0.5), 1 - 1.0 / 32, 1e-12);  // 1 - 2^-5
  EXPECT_LT(inBack(0.2), 0.0);                     // pulls back first
  EXPECT_GT(outBack(0.8), 1.0);                    // overshoots
  EXPECT_NEAR(outBounce(1.0 / 2.75), 1.0, 1e-12);  // first bounce touches the floor
}
