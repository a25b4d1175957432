// Level 1-1 won by the game binary itself, from the main menu: offline,
// arcade, stage 1, level 1, the recorded solution turned into the player's
// touches (strike point overlay, aim, power slider), the stars, back to the
// menu and into the level grid again. The same commands play in process
// first, which gives the frames each shot needs; then the script runs in
// `pool --headless --script` and must end with level 2 open and level 1's
// stars in the grid, and the record saved.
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

TEST(ArcadeScript, LevelOneWonFromTheMenuOpensLevelTwoInTheGrid) {
  tv::TempDir dir;
  engine::Engine engine{screen480()};
  game::AppOptions o;
  o.dataDir = dir.path / "inproc";
  o.configFile = dir.write("config.json", tv::offlineSettings());
  o.log = [](const std::string&) {};
  auto app = std::make_unique<game::App>(engine, o);
  game::registerScreens(*app);
  app->start();
  std::ostringstream sink, errs;
  engine::Driver driver(engine, sink, errs);
  std::string script;
  auto run = [&](const std::string& line) {
    driver.execute(line);
    script += line + "\n";
  };
  const double W = app->g().W, H = app->g().H;
  // The menus, as a player goes through them to the level grid.
  auto toLevelGrid = [&] {
    run("press offline");
    run("frames 60");
    run("press arcade");
    run("frames 60");
    run("tap " + num(W / 2) + " " + num(H / 2));  // the middle page: stage 1
    run("frames 60");
  };
  run("alert OK");
  run("frames 60");
  ASSERT_EQ(engine.scenes().currentSceneName(), "menuScene");
  toLevelGrid();
  ASSERT_EQ(engine.scenes().currentSceneName(), "levelScene") << errs.str();
  run("press level1");
  run("frames 30");
  ASSERT_EQ(engine.scenes().currentSceneName(), "gameScene3");
  auto& sc = *static_cast<game::GameScene3*>(engine.scenes().scene("gameScene3"));
  ASSERT_EQ(sc.stage(), 1);
  ASSERT_EQ(sc.level(), 1);
  const auto all = game::arcade::loadSolutions(ARCADE_SOLUTIONS_FILE);
  const game::arcade::LevelSolution* sol = nullptr;
  for (const auto& s : all)
    if (s.stage == 1 && s.level == 1) sol = &s;
  ASSERT_NE(sol, nullptr);
  const auto& geo = sc.geometry();
  for (const auto& s : sol->strikes) {
    if (sc.rules().outcome() != game::arcade::Outcome::Playing) break;
    if (s.xOffset != 0) {
      // Any off-centre point gives the same spin; only its side counts.
      run("press contactPoint");
      run("frames 30");
      run("tap " + num(geo.W / 2 + (s.xOffset < 0 ? -60 : 60)) + " " + num(geo.H / 2));
      run("press ok");
      run("frames 30");
    }
    const game::table::Point cue = sc.table().ball(0)->position;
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
    while (!sc.touchIsAvailable && sc.rules().outcome() == game::arcade::Outcome::Playing && n < 60 * 60) {
      engine.runFrames(1);
      ++n;
    }
    script += "frames " + std::to_string(n) + "\n";
    run("frames 5");
  }
  ASSERT_EQ(sc.rules().outcome(), game::arcade::Outcome::Won) << errs.str();
  // The stars land, the rating is stored, the bar comes up.
  run("frames 240");
  run("dump");
  ASSERT_EQ(engine.scenes().currentSceneName(), "statisticsScene");
  const nlohmann::json complete = driver.dump()["state"];
  run("press back");
  run("frames 60");
  ASSERT_EQ(engine.scenes().currentSceneName(), "menuScene");
  toLevelGrid();
  ASSERT_EQ(engine.scenes().currentSceneName(), "levelScene");
  run("dump");
  app.reset();

  const auto file = dir.write("level1.txt", script);
  const auto out = dir.path / "out.txt", err = dir.path / "err.txt";
  const std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \"") + POOL_BIN +
                          "\" --headless --screen 480x320 --script \"" + file.string() + "\" --data-dir \"" +
                          (dir.path / "data").string() + "\" --config \"" + (dir.path / "config.json").string() +
                          "\" >\"" + out.string() + "\" 2>\"" + err.string() + "\" </dev/null";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;
  std::vector<nlohmann::json> dumps;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) dumps.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(dumps.size(), 2u);
  // The level complete screen, as it was in process.
  EXPECT_EQ(dumps[0]["scene"], "statisticsScene");
  const auto& st = dumps[0]["state"];
  EXPECT_EQ(st, complete);
  EXPECT_EQ(st["stage"], 1);
  EXPECT_EQ(st["level"], 1);
  EXPECT_EQ(st["ratingStored"], true);
  const int stars = st["stars"];
  EXPECT_GE(stars, 1);
  EXPECT_LE(stars, 3);
  EXPECT_EQ(st["starsLanded"], stars);
  // Back in the grid: level 2 open without stars, level 1 with its rating.
  EXPECT_EQ(dumps[1]["scene"], "levelScene");
  const auto& grid = dumps[1]["state"];
  EXPECT_EQ(grid["locked"][0], false);
  EXPECT_EQ(grid["locked"][1], false);
  EXPECT_EQ(grid["locked"][2], true);
  EXPECT_EQ(grid["stars"][0], "star" + std::to_string(stars));
  EXPECT_EQ(grid["stars"][1], "star0");
  EXPECT_TRUE(grid["stars"][2].is_null());
  // The record on disk: level 2 open, the stars of level 1 kept.
  std::ifstream saved(dir.path / "data" / "savedData.json");
  ASSERT_TRUE(saved.good());
  const auto rec = nlohmann::json::parse(saved);
  EXPECT_EQ(rec["stage1"], 2);
  ASSERT_TRUE(rec["stage1Res"].is_array());
  EXPECT_EQ(rec["stage1Res"][0], stars);
}

}  // namespace
