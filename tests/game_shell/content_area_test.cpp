#include "game/shell/content_area.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace game {
namespace {

struct AreaCase {
  int px, py;
  const char* model;
  int width, height;
};

void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.px << "x" << c.py << " " << c.model; }

class ContentAreaRule : public ::testing::TestWithParam<AreaCase> {};

TEST_P(ContentAreaRule, PicksTheFirstMatchingRule) {
  const AreaCase& c = GetParam();
  const ContentArea a = chooseContentArea({c.px, c.py, c.model});
  EXPECT_EQ(a.width, c.width) << c.px << "x" << c.py << " " << c.model;
  EXPECT_EQ(a.height, c.height) << c.px << "x" << c.py << " " << c.model;
}

INSTANTIATE_TEST_SUITE_P(Screens, ContentAreaRule,
                         ::testing::Values(AreaCase{1136, 640, "iPhone", 568, 320},
                                           AreaCase{800, 480, "Nexus", 534, 320},   // ceil(320 x 800/480)
                                           AreaCase{960, 640, "iPhone", 480, 320},  // 960 is not more than 960
                                           AreaCase{2048, 1536, "iPad", 480, 360},  // the model wins over pixels
                                           AreaCase{1024, 768, "iPad Simulator", 480, 360},
                                           AreaCase{1280, 800, "Tablet", 568, 320},  // pixel test before the ratio
                                           AreaCase{640, 1136, "iPhone", 568, 320},  // portrait numbers, same screen
                                           AreaCase{800, 600, "Tablet", 480, 360},   // 4:3 must not round up to 361
                                           AreaCase{854, 480, "Phone", 570, 320}, AreaCase{480, 320, "Phone", 480, 320},
                                           AreaCase{1024, 768, "Tablet", 568, 320}));

TEST(ContentArea, LetterboxBandsLieOnTheShortAxis) {
  // 1280 x 800 fits 568 units across (2.25 pixels a unit); bands above and below.
  const ContentArea a = chooseContentArea({1280, 800, "Tablet"});
  const double s = 1280.0 / 568;
  EXPECT_DOUBLE_EQ(a.scale, s);
  EXPECT_DOUBLE_EQ(a.bandPixelsX, 0);
  EXPECT_DOUBLE_EQ(a.bandPixelsY, (800 - 320 * s) / 2);
  EXPECT_DOUBLE_EQ(a.screenOriginX, 0);
  EXPECT_DOUBLE_EQ(a.screenOriginY, -(800 - 320 * s) / 2 / s);
  EXPECT_DOUBLE_EQ(a.viewableWidth, 568);
  EXPECT_DOUBLE_EQ(a.viewableHeight, 800 / s);
  EXPECT_EQ(a.imageSuffix, "@2x");

  // A 4:3 tablet without the iPad model gets 568 x 320: bands above and below.
  const ContentArea wide = chooseContentArea({1024, 768, "Tablet"});
  EXPECT_GT(wide.bandPixelsY, 0);
  EXPECT_DOUBLE_EQ(wide.bandPixelsX, 0);
  // 2:1 at 568 x 320 (ratio 1.775): width fills, bands on the sides instead.
  const ContentArea tall = chooseContentArea({2000, 1000, "Phone"});
  EXPECT_DOUBLE_EQ(tall.scale, 1000.0 / 320);
  EXPECT_DOUBLE_EQ(tall.bandPixelsX, (2000 - 568 * tall.scale) / 2);
  EXPECT_LT(tall.screenOriginX, 0);

  // An iPad 2048 x 1536 is 4:3 like 480 x 360: no bands at all.
  const ContentArea ipad = chooseContentArea({2048, 1536, "iPad"});
  EXPECT_DOUBLE_EQ(ipad.bandPixelsX, 0);
  EXPECT_DOUBLE_EQ(ipad.bandPixelsY, 0);

  // 1136 x 640 at 568 x 320 is exactly 2 pixels a unit: the twin images load.
  EXPECT_EQ(chooseContentArea({1136, 640, "iPhone"}).imageSuffix, "@2x");
  // 800 x 480 at 534 x 320 is below 2: base images, and a tall band pair.
  const ContentArea nexus = chooseContentArea({800, 480, "Nexus"});
  EXPECT_EQ(nexus.imageSuffix, "");
  EXPECT_DOUBLE_EQ(nexus.scale, 800.0 / 534);
  EXPECT_GT(nexus.bandPixelsY, 0);  // the rounded-up width leaves a sliver above and below
  EXPECT_LT(nexus.screenOriginY, 0);
}

TEST(ContentArea, ScreenWithoutPixelsIsAProgrammerError) {
  EXPECT_THROW(chooseContentArea({0, 640, ""}), std::invalid_argument);
}

}  // namespace
}  // namespace game
