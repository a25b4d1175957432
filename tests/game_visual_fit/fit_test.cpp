// Where the screens' parts land at phone, tablet and desktop sizes: on the
// screen, clear of each other, and drawn at their art's own proportions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/display/display_object.h"
#include "fit_fixture.h"

namespace {

using fit_test::Screen;
using fit_test::screenSizes;

constexpr double kEps = 0.01;

void expectInside(const engine::Rect& b, double W, double H, const std::string& what) {
  EXPECT_GE(b.x, -kEps) << what;
  EXPECT_GE(b.y, -kEps) << what;
  EXPECT_LE(b.x + b.width, W + kEps) << what;
  EXPECT_LE(b.y + b.height, H + kEps) << what;
}

TEST(VisualFit, LevelGridWithItsStarsStaysOnEveryScreen) {
  for (const auto& size : screenSizes()) {
    SCOPED_TRACE(size.name());
    Screen s(size);
    s.app->g().existData.stage1 = 15;  // every level open: every star shows
    s.app->g().currStage = 1;
    s.go("levelScene");
    const engine::Rect title = s.find("title").contentBounds();
    for (int i = 1; i <= 15; ++i) {
      const std::string n = std::to_string(i);
      const engine::Rect sq = s.find("level" + n).contentBounds();
      const engine::Rect star = s.find("star" + n).contentBounds();
      expectInside(sq, s.W(), s.H(), "level" + n);
      expectInside(star, s.W(), s.H(), "star" + n);
      EXPECT_GE(sq.y, title.y + title.height) << "level" + n + " under the title";
      EXPECT_GE(star.y, sq.y + sq.height) << "star" + n + " under its square";
    }
    if (s.H() >= 360) {
      // Room enough: the grid stands where it is designed to, rows 84 apart.
      for (int i = 1; i <= 15; ++i) {
        const engine::Rect sq = s.find("level" + std::to_string(i)).contentBounds();
        EXPECT_NEAR(sq.y + sq.height / 2, 100 + ((i - 1) / 5) * 84, kEps) << i;
        EXPECT_NEAR(sq.width, 60, kEps) << i;
      }
    }
  }
}

}  // namespace
