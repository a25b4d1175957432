// An arcade level played in the real scene on a 480x320 screen: the recorded
// solution of a level wins and reaches the level complete screen with the
// record updated; misses lower the counter to the loss; the back key follows
// the overlay state.
#include <gtest/gtest.h>

#include "fixture.h"
#include "game/modes/arcade/solutions.h"
#include "game/modes/arcade_scenes/game_scene3.h"
#include "game/modes/arcade_scenes/statistics_scene.h"

namespace {

struct Arcade {
  tv::TempDir dir;
  engine::Engine engine{config()};
  std::unique_ptr<game::App> app;

  static engine::EngineConfig config() {
    engine::EngineConfig c = tv::headless();
    c.screenWidth = 480;
    c.screenHeight = 320;
    return c;
  }
  Arcade(int stage, int level) {
    game::AppOptions o;
    o.dataDir = dir.path / "data";
    o.configFile = dir.write("config.json", tv::offlineSettings());
    o.log = [](const std::string&) {};
    app = std::make_unique<game::App>(engine, o);
    game::registerScreens(*app);
    app->start();
    auto& hooks = engine.automation();
    if (hooks.pressAlertButton) hooks.pressAlertButton("OK");
    app->g().currStage = stage;
    app->g().currLevel = level;
    engine.scenes().gotoScene("gameScene3");
    frames(2);
  }
  ~Arcade() { (void)app.release(); }
  void frames(int n) { engine.runFrames(n); }
  game::GameScene3& scene() { return *static_cast<game::GameScene3*>(engine.scenes().scene("gameScene3")); }
  std::string current() { return engine.scenes().currentSceneName(); }
  // Strikes and runs until the controls come back or the level is decided.
  bool strike(const arcade::Strike& s) {
    auto& sc = scene();
    sc.setCueAngle(s.angle);
    app->g().xOffsetPercent = s.xOffset;
    if (!sc.userStrike(s.power)) return false;
    for (int n = 0; n < 60 * 60 && !sc.touchIsAvailable && sc.rules().outcome() == arcade::Outcome::Playing; ++n)
      frames(1);
    return true;
  }
  nlohmann::json dump() {
    nlohmann::json out;
    scene().dumpState(out);
    return out;
  }
};

const arcade::LevelSolution& solution(int stage, int level) {
  static const auto all = arcade::loadSolutions(ARCADE_SOLUTIONS_FILE);
  for (const auto& s : all)
    if (s.stage == stage && s.level == level) return s;
  throw std::runtime_error("no recorded solution");
}

TEST(GameScene3, RecordedSolutionWinsAndTheLevelCompleteScreenStoresStars) {
  Arcade a(1, 1);
  ASSERT_EQ(a.scene().geometry().W, arcade::solutionGeometry().W);
  ASSERT_EQ(a.scene().geometry().H, arcade::solutionGeometry().H);
  const auto& sol = solution(1, 1);
  for (const auto& s : sol.strikes) {
    if (a.scene().rules().outcome() != arcade::Outcome::Playing) break;
    ASSERT_TRUE(a.strike(s));
  }
  EXPECT_EQ(a.scene().rules().outcome(), arcade::Outcome::Won);
  EXPECT_EQ(a.scene().rules().userShots(), static_cast<int>(sol.strikes.size()));
  a.frames(60);
  ASSERT_EQ(a.current(), "statisticsScene");
  const auto* st = static_cast<game::StatisticsScene*>(a.engine.scenes().scene("statisticsScene"));
  const auto& rec = a.app->g().existData;
  EXPECT_EQ(rec.stage1, 2);
  ASSERT_TRUE(rec.stage1Res.has_value());
  ASSERT_GE(rec.stage1Res->size(), 1u);
  EXPECT_EQ((*rec.stage1Res)[0], st->rating().stars);
  EXPECT_GE(st->rating().stars, 1);
  // The rating is of what was played: every ball's score and the cues left.
  const auto& r = a.scene().rules();
  EXPECT_EQ(st->rating().total - r.score() - r.getRemainingCue() * 100,
            arcade::rateLevel(0, 0, r.accuracyText(), r.balls()).total);
  // Back to the level grid: level 2 open with no stars, level 1 with its rating.
  std::ostringstream sink;
  engine::Driver(a.engine, sink, sink).execute("press back");
  a.frames(60);
  ASSERT_EQ(a.current(), "levelScene");
  nlohmann::json grid;
  a.engine.scenes().scene("levelScene")->dumpState(grid);
  EXPECT_EQ(grid["locked"][1], false);
  EXPECT_EQ(grid["locked"][2], true);
  EXPECT_EQ(grid["stars"][0], "star" + std::to_string(st->rating().stars));
  EXPECT_EQ(grid["stars"][1], "star0");
}

TEST(GameScene3, FiveMissesLowerTheCounterToTheLoss) {
  Arcade a(1, 1);
  // A touch of the cue ball: nothing is potted, nothing drops.
  const arcade::Strike tap{90, 0.3, 0};
  std::vector<std::string> seen{a.dump()["cueText"]};
  for (int i = 0; i < 5 && a.scene().overlayState == "normal"; ++i) {
    ASSERT_TRUE(a.strike(tap));
    a.frames(90);  // the "-1 Cue" lands 1.2 s after the shot ends
    seen.push_back(a.dump()["cueText"]);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Cue x5", "Cue x4", "Cue x3", "Cue x2", "Cue x1", "Cue x0"}));
  EXPECT_EQ(a.scene().overlayState, "loseOverlay");
  EXPECT_EQ(a.engine.scenes().overlayName(), "loseOverlay");
  EXPECT_EQ(a.scene().rules().outcome(), arcade::Outcome::Lost);
  EXPECT_EQ(a.app->g().existData.stage1, 1);
}

TEST(GameScene3, BackKeyPausesThenResumes) {
  Arcade a(1, 1);
  a.engine.queueKey("back", true);
  a.engine.queueKey("back", false);
  a.frames(30);
  EXPECT_EQ(a.scene().overlayState, "pauseScene");
  EXPECT_TRUE(a.scene().table().paused());
  a.engine.queueKey("back", true);
  a.engine.queueKey("back", false);
  a.frames(30);
  EXPECT_EQ(a.scene().overlayState, "normal");
  EXPECT_FALSE(a.scene().table().paused());
}

}  // namespace
