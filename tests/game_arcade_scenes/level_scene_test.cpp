// The level grid: locks and stars from the saved record on every visit, a
// locked level stays put, an open one starts.
#include <gtest/gtest.h>

#include "fixture.h"
#include "game/modes/arcade_scenes/game_scene3.h"
#include "game/modes/arcade_scenes/level_scene.h"

namespace {

// Drives the level grid through a running app and checks its state dump against the saved record.
// A visit picks the stage in the shared app globals, enters the scene and runs frames before
// dumping; presses go through the automation driver, and their effect is read back from those
// globals and the current scene.
struct Levels : tv::Game {
  game::LevelScene& levels() { return *static_cast<game::LevelScene*>(engine.scenes().scene("levelScene")); }
  nlohmann::json enter(int stage) {
    app->g().currStage = stage;
    engine.scenes().gotoScene("levelScene");
    frames(2);
    nlohmann::json d;
    levels().dumpState(d);
    return d;
  }
  void pressId(const std::string& id) {
    engine::Driver driver(engine, sink, sink);
    driver.execute("press " + id);
    frames(40);
  }
  std::ostringstream sink;
};

TEST(LevelScene, FreshRecordOpensOnlyLevelOneWithoutStars) {
  Levels l;
  for (int stage : {1, 4}) {
    const auto d = l.enter(stage);
    EXPECT_EQ(d["locked"][0], false);
    EXPECT_EQ(d["stars"][0], "star0");
    // Dump arrays count from 0, so index i is level i + 1.
    for (int i = 1; i < 15; ++i) {
      EXPECT_EQ(d["locked"][i], true) << i;
      EXPECT_TRUE(d["stars"][i].is_null()) << i;
    }
  }
}

TEST(LevelScene, ProgressAndRatingsShowOnTheNextVisit) {
  Levels l;
  l.enter(2);
  auto& rec = l.app->g().existData;
  // With 4 levels open and 3 ratings, level 4 shows "star0" and levels 5 to 15 give null.
  rec.stage2 = 4;
  rec.stage2Res = std::vector<int>{3, 1, 2};
  // Leaving the grid makes the next enter a fresh visit, which must pick up the changed record.
  l.engine.scenes().gotoScene("menuScene");
  l.frames(40);
  const auto d = l.enter(2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d["locked"][i], false) << i;
  EXPECT_EQ(d["locked"][4], true);
  EXPECT_EQ(d["stars"],
            nlohmann::json::parse(
                R"(["star3","star1","star2","star0",null,null,null,null,null,null,null,null,null,null,null])"));
}

TEST(LevelScene, LockedLevelStaysAndOpenLevelStarts) {
  Levels l;
  l.enter(3);
  l.pressId("level2");
  EXPECT_EQ(l.engine.scenes().currentSceneName(), "levelScene");
  EXPECT_EQ(l.app->g().currLevel, 1);
  // The level is already 1 here, so a different value proves that the press sets it.
  l.app->g().currLevel = 9;
  l.pressId("level1");
  EXPECT_EQ(l.app->g().currLevel, 1);
  EXPECT_EQ(l.engine.scenes().currentSceneName(), "gameScene3");
  auto* g3 = static_cast<game::GameScene3*>(l.engine.scenes().scene("gameScene3"));
  EXPECT_EQ(g3->stage(), 3);
  EXPECT_EQ(g3->level(), 1);
}

}  // namespace
