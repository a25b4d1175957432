// Level 1-1 won by the game binary itself: the recorded solution is turned
// into the player's touches (strike point overlay, aim, power slider) while
// the same touches play in process, then the script runs in
// `pool --headless --script` and must reach the level complete screen with
// the record saved.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "game/modes/arcade/solutions.h"
#include "game/modes/arcade_scenes/game_scene3.h"
#include "game/modes/arcade_scenes/statistics_scene.h"

namespace {

std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

engine::EngineConfig screen480() {
  engine::EngineConfig c = tv::headless();
  c.screenWidth = 480;
  c.screenHeight = 320;
  return c;
}

TEST(ArcadeScript, RecordedSolutionOfLevelOneWinsThroughTheGameBinary) {
  tv::TempDir dir;
  engine::Engine engine{screen480()};
  game::AppOptions o;
  o.dataDir = dir.path / "inproc";
  o.configFile = dir.write("config.json", tv::offlineSettings());
  o.log = [](const std::string&) {};
  auto app = std::make_unique<game::App>(engine, o);
  game::registerScreens(*app);
  app->start();
  app->g().currStage = 1;
  app->g().currLevel = 1;
  std::ostringstream sink, errs;
  engine::Driver driver(engine, sink, errs);
  std::string script;
  auto run = [&](const std::string& line) {
    driver.execute(line);
    script += line + "\n";
  };
  run("alert OK");
  run("goto gameScene3");
  run("frames 30");
  auto& sc = *static_cast<game::GameScene3*>(engine.scenes().scene("gameScene3"));
  const auto all = arcade::loadSolutions(ARCADE_SOLUTIONS_FILE);
  const arcade::LevelSolution* sol = nullptr;
  for (const auto& s : all)
    if (s.stage == 1 && s.level == 1) sol = &s;
  ASSERT_NE(sol, nullptr);
  const auto& geo = sc.geometry();
  for (const auto& s : sol->strikes) {
    if (sc.rules().outcome() != arcade::Outcome::Playing) break;
    if (s.xOffset != 0) {
      // Any off-centre point gives the same spin; only its side counts.
      run("press contactPoint");
      run("frames 30");
      run("tap " + num(geo.W / 2 + (s.xOffset < 0 ? -60 : 60)) + " " + num(geo.H / 2));
      run("press ok");
      run("frames 30");
    }
    const table::Point cue = sc.table().ball(0)->position;
    const double rad = s.angle * M_PI / 180;
    double fx = 0, fy = 0;
    for (double R : {60.0, 40.0, 25.0, 15.0}) {
      fx = cue.x + R * std::cos(rad);
      fy = cue.y + R * std::sin(rad);
      if (fx >= 5 && fx <= geo.W - 5 && fy >= 45 && fy <= geo.H - 45) break;
    }
    run("touch began " + num(fx) + " " + num(fy));
    run("touch moved " + num(fx) + " " + num(fy));
    run("touch ended " + num(fx) + " " + num(fy));
    EXPECT_NEAR(sc.cueAngle, s.angle, 1e-6);
    if (s.xOffset != 0) {
      EXPECT_EQ(app->g().xOffsetPercent < 0, s.xOffset < 0);
      EXPECT_NE(app->g().xOffsetPercent, 0);
    }
    const auto* slider = sc.powerSlider();
    run("touch began " + num(slider->x()) + " " + num(slider->y()));
    run("touch ended " + num(sc.sliderLeft() + s.power * sc.sliderWidth()) + " " + num(slider->y()));
    int n = 0;
    while (!sc.touchIsAvailable && sc.rules().outcome() == arcade::Outcome::Playing && n < 60 * 60) {
      engine.runFrames(1);
      ++n;
    }
    script += "frames " + std::to_string(n) + "\n";
    run("frames 5");
  }
  ASSERT_EQ(sc.rules().outcome(), arcade::Outcome::Won) << errs.str();
  run("frames 240");
  run("dump");
  (void)app.release();

  const auto file = dir.write("level1.txt", script);
  const auto out = dir.path / "out.txt", err = dir.path / "err.txt";
  const std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \"") + POOL_BIN +
                          "\" --headless --screen 480x320 --script \"" + file.string() + "\" --data-dir \"" +
                          (dir.path / "data").string() + "\" --config \"" + (dir.path / "config.json").string() +
                          "\" --set currStage=1 --set currLevel=1 >\"" + out.string() + "\" 2>\"" + err.string() +
                          "\" </dev/null";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;
  std::vector<nlohmann::json> dumps;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) dumps.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(dumps.size(), 1u);
  const auto& last = dumps.back();
  EXPECT_EQ(last["scene"], "statisticsScene");
  const auto& st = last["state"];
  EXPECT_EQ(st["stage"], 1);
  EXPECT_EQ(st["level"], 1);
  const int stars = st["stars"];
  EXPECT_GE(stars, 1);
  EXPECT_LE(stars, 3);
  // The record on disk: level 2 open, the stars of level 1 kept.
  std::ifstream saved(dir.path / "data" / "savedData.json");
  ASSERT_TRUE(saved.good());
  const auto rec = nlohmann::json::parse(saved);
  EXPECT_EQ(rec["stage1"], 2);
  ASSERT_TRUE(rec["stage1Res"].is_array());
  EXPECT_EQ(rec["stage1Res"][0], stars);
}

}  // namespace
