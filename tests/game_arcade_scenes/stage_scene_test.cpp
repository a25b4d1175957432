// The stage strip: the swipe threshold, the page kept, and the tap that
// chooses a stage.
#include <gtest/gtest.h>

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
      {-40, 1, game::SwipeResult::Stay},     {40, 2, game::SwipeResult::Stay},
      {-41, 1, game::SwipeResult::NextPage}, {41, 2, game::SwipeResult::PrevPage},
      {-41, 4, game::SwipeResult::Stay},     {41, 1, game::SwipeResult::Stay},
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

}  // namespace
