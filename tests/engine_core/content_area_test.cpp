/*
 * Checks how screen pixels become content units: contentSizeFor picks the content area, and
 * letterboxFor gives the scale and the bands around it. The scale also decides whether
 * high-resolution art is used. Tables of screen sizes pin down the rounding and the switching
 * point.
 */
#include <gtest/gtest.h>

#include "engine/display/stage.h"

using engine::contentSizeFor;

TEST(ContentArea, ChoosesTheAreaFromScreenPixelsAndModel) {
  struct Case {
    int w, h;
    const char* model;
    int cw, ch;
  };
  const Case cases[] = {
      {1136, 640, "", 568, 320},
      {800, 480, "", 534, 320},
      {960, 640, "", 480, 320},
      {1024, 768, "iPad", 480, 360},
      {2048, 1536, "iPad Simulator", 480, 360},
      {1280, 800, "", 568, 320},
      {640, 1136, "", 568, 320},  // portrait pixels, landscape app
      {800, 600, "", 480, 360},   // ratio below 1.5: 480 wide, ceil(480 / 1.333)
  };
  for (const auto& c : cases) {
    // Widths round up: 800 x 480 gives 320 x 800 / 480 = 533.3, so 534.
    auto s = contentSizeFor(c.w, c.h, c.model);
    EXPECT_EQ(s.width, c.cw) << c.w << "x" << c.h << " " << c.model;
    EXPECT_EQ(s.height, c.ch) << c.w << "x" << c.h << " " << c.model;
  }
}

TEST(ContentArea, LetterboxCentresTheContentWithBandsOnTheShortAxis) {
  // 568x320 on a 1200x640 screen: 2 px a unit, bands of 32 px left and right.
  auto lb = engine::letterboxFor(568, 320, 1200, 640);
  EXPECT_DOUBLE_EQ(lb.scale, 2.0);
  EXPECT_DOUBLE_EQ(lb.offsetX, 32.0);
  EXPECT_DOUBLE_EQ(lb.offsetY, 0.0);
  EXPECT_DOUBLE_EQ(lb.screenOriginX, -16.0);
  EXPECT_TRUE(lb.highResolution());
  engine::Stage stage(568, 320, 1200, 640);
  auto p = stage.screenToContent(32, 0);
  // Pixel 32 is where the left band ends, so it maps to content x (32 - 32) / 2 = 0.
  EXPECT_DOUBLE_EQ(p.x, 0);
}

TEST(ContentArea, TwinArtOnceItIsNearerTheScreensPixelsThanTheBaseArt) {
  struct Case {
    int w, h;
    bool hiRes;
  };
  // 1, 1.3, 1.41, 1.43, 1.8 (1024 x 768) and 2 pixels a unit of 568 x 320.
  const Case cases[] = {{568, 320, false}, {738, 416, false}, {801, 452, false},
                        {812, 458, true},  {1024, 768, true}, {1136, 640, true}};
  for (const Case& c : cases) {
    // The scale is the smaller of the two axis ratios: 1024 / 568 = 1.80 wins over 768 / 320 =
    // 2.4. The switch must fall between 801 / 568 = 1.410 and 812 / 568 = 1.430.
    const auto lb = engine::letterboxFor(568, 320, c.w, c.h);
    EXPECT_EQ(lb.highResolution(), c.hiRes) << c.w << "x" << c.h << ", " << lb.scale << " px a unit";
  }
}
