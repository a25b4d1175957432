// The stage strip: the swipe threshold, the page kept, and the tap that
// chooses a stage.
#include <gtest/gtest.h>

#include <tuple>
#include <utility>

#include "fixture.h"
#include "game/modes/arcade_scenes/stage_scene.h"

namespace {

TEST(SwipeResult, OnlyBeyondFortyAndInsideTheStrip) {
  struct Case {
    double d;
    int page;
    game::SwipeResult want;
  };
  const Case cases[] = {
      {-40, 1, game::SwipeResult::Stay},       {40, 2, game::SwipeResult::Stay},  {-41, 1, game::SwipeResult::NextPage},
      {41, 2, game::SwipeResult::PrevPage},    {-41, 4, game::SwipeResult::Stay}, {41, 1, game::SwipeResult::Stay},
      {-40.5, 3, game::SwipeResult::NextPage}, {0, 2, game::SwipeResult::Stay},
  };
  for (const auto& c : cases) EXPECT_EQ(game::swipeResult(c.d, c.page), c.want) << c.d << " on page " << c.page;
}

struct Stages : tv::Game {
  Stages() {
    engine.scenes().gotoScene("stageScene");
    frames(2);
  }
  game::StageScene& stage() { return *static_cast<game::StageScene*>(engine.scenes().scene("stageScene")); }
  void swipe(double from, double to) {
    const double y = app->g().H / 2 + 40;
    touch(engine::TouchPhase::Began, from, y);
    touch(engine::TouchPhase::Moved, to, y);
    touch(engine::TouchPhase::Ended, to, y);
    frames(60);
  }
};

TEST(StageScene, SwipesPageOnlyPastFortyAndTheStripReturns) {
  Stages s;
  const double cx = s.app->g().W / 2;
  s.swipe(cx + 100, cx + 60);  // exactly 40 to the left
  EXPECT_EQ(s.stage().page(), 1);
  EXPECT_EQ(s.engine.scenes().currentSceneName(), "stageScene");
  nlohmann::json d;
  s.stage().dumpState(d);
  EXPECT_NEAR(d["stripX"].get<double>(), 0, 1e-6);
  s.swipe(cx + 100, cx + 59);
  EXPECT_EQ(s.stage().page(), 2);
  s.stage().dumpState(d);
  EXPECT_EQ(d["title"], "STAGE 2");
  EXPECT_EQ(d["titleShadow"], "STAGE 2");
  EXPECT_EQ(d["arrowsShown"], nlohmann::json({true, true}));
  EXPECT_NEAR(d["stripX"].get<double>(), -s.app->g().W, 1e-6);
}

TEST(StageScene, TouchBackAtItsStartIsATapThatChoosesTheStage) {
  Stages s;
  const double cx = s.app->g().W / 2, y = s.app->g().H / 2;
  s.swipe(cx + 100, cx + 30);
  ASSERT_EQ(s.stage().page(), 2);
  // Outside the tap zone: no stage is chosen.
  s.tap(cx + 130, y);
  s.frames(40);
  EXPECT_EQ(s.app->g().currStage, 1);
  EXPECT_EQ(s.stage().page(), 2);
  s.touch(engine::TouchPhase::Began, cx + 20, y);
  s.touch(engine::TouchPhase::Moved, cx + 80, y);
  s.touch(engine::TouchPhase::Moved, cx + 20, y);
  s.touch(engine::TouchPhase::Ended, cx + 20, y);
  EXPECT_EQ(s.app->g().currStage, 2);
  EXPECT_EQ(s.stage().page(), 2);
}

TEST(StageScene, ArrowsStepThePagesAndAHiddenOneDoesNothing) {
  Stages s;
  const double W = s.app->g().W, y = s.app->g().H / 2;
  const double leftX = 8 + 41 / 2.0, rightX = W - 8 - 41 / 2.0;
  struct Step {
    double x;
    int page;
  };
  // Page 1 hides the left arrow, page 4 the right one.
  const Step steps[] = {{leftX, 1},  {rightX, 2}, {rightX, 3}, {leftX, 2},
                        {rightX, 3}, {rightX, 4}, {rightX, 4}, {leftX, 3}};
  for (const Step& st : steps) {
    s.tap(st.x, y);
    s.frames(50);
    EXPECT_EQ(s.stage().page(), st.page) << "tap at " << st.x;
    EXPECT_EQ(s.engine.scenes().currentSceneName(), "stageScene");
    nlohmann::json d;
    s.stage().dumpState(d);
    EXPECT_EQ(d["arrowsShown"], nlohmann::json({st.page > 1, st.page < 4}));
    EXPECT_NEAR(d["stripX"].get<double>(), -W * (st.page - 1), 1e-6);
  }
}

TEST(StageScene, ArrowsPulseWhileShownAndTheRightOneStaysMirrored) {
  Stages s;
  s.stage().nextPage();  // both arrows showing
  auto scales = [&] {
    nlohmann::json d;
    s.stage().dumpState(d);
    return std::make_pair(d["arrowScale"][0].get<double>(), d["arrowScale"][1].get<double>());
  };
  EXPECT_EQ(scales(), std::make_pair(1.0, -1.0));
  // The first pulse 1300 ms after the screen showed (two frames ago).
  int n = 2;
  while (scales().first == 1 && n < 200) {
    s.frames(1);
    ++n;
  }
  EXPECT_NEAR(n * 1000.0 / 60, 1300, 40);
  s.frames(18);  // 300 ms in: on the way down
  auto [l, r] = scales();
  EXPECT_LT(l, 0.95);
  EXPECT_GT(l, 0.85);
  EXPECT_DOUBLE_EQ(r, -l);
  s.frames(18);  // 600 ms: 0.8, then back up
  std::tie(l, r) = scales();
  EXPECT_NEAR(l, 0.8, 0.01);
  EXPECT_DOUBLE_EQ(r, -l);
  s.frames(36);  // 1200 ms: full size, the right arrow still mirrored
  EXPECT_EQ(scales(), std::make_pair(1.0, -1.0));
  s.frames(10);  // the next pulse, 1300 ms after the first
  EXPECT_LT(scales().first, 1);
  // Leaving stops the pulse and puts the arrows back at full size.
  s.app->g().currStage = 1;
  s.engine.scenes().gotoScene("levelScene");
  s.frames(200);
  EXPECT_EQ(scales(), std::make_pair(1.0, -1.0));
}

}  // namespace
