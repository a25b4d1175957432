// The game binary replays a recorded practice frame through the automation:
// nine balls cleared in six strikes, ending on the practice win overlay.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "pool_run.h"

namespace {

std::vector<nlohmann::json> runScript(const tv::TempDir& d, const std::string& script, const std::string& extra) {
  const auto cfg = d.write("config.json", tv::offlineSettings());
  const auto r = test_support::runPool(
      d.path, script, "--data-dir \"" + (d.path / "data").string() + "\" --config \"" + cfg.string() + "\" " + extra);
  EXPECT_TRUE(r.exitCode == 0) << r.command;
  return r.dumps;
}

TEST(PracticeScript, RecordedShotsClearTheNineBallRackAndReachTheWinOverlay) {
  tv::TempDir d;
  const auto dumps = runScript(d, PRACTICE_SCRIPT, "--set defaultPracticeMode=9");
  ASSERT_EQ(dumps.size(), 1u);
  const auto& last = dumps.back();
  EXPECT_EQ(last["scene"], "practiceScene");
  EXPECT_EQ(last["overlays"], nlohmann::json::array({"winOverlay"}));
  const auto& st = last["state"];
  EXPECT_EQ(st["overlayState"], "winOverlay");
  EXPECT_EQ(st["ballCount"], 9);
  EXPECT_EQ(st["ballsPotted"], 9);
  EXPECT_EQ(st["score"], 900);
  EXPECT_EQ(st["userShots"], 8);
  EXPECT_EQ(st["isRunning"], false);
  int sunk = 0;
  for (const auto& b : st["balls"])
    if (b["index"] != 0) sunk += b["hasTouched"].get<bool>();
  EXPECT_EQ(sunk, 9);
  // The practice win overlay: no title, no wins/losses line; 9 balls in 8
  // strikes is capped at 100 %.
  const auto& ov = last["overlayState"];
  EXPECT_EQ(ov["titleShown"], false);
  ASSERT_EQ(ov["lines"].size(), 3u);
  EXPECT_EQ(ov["lines"][0], "Your Accuracy: 100.00%");
  EXPECT_EQ(ov["lines"][1], "Total Cue: 8");
  EXPECT_EQ(ov["lines"][2], "Time: " + st["clock"].get<std::string>());
  // A practice frame is not counted in the saved totals.
  EXPECT_EQ(last["savedData"]["totalWin"], 0);
  EXPECT_EQ(last["savedData"]["totalLose"], 0);
}

TEST(PracticeScript, ReplayFromTheWinOverlayStartsAFreshRack) {
  tv::TempDir d;
  std::ifstream in(PRACTICE_SCRIPT);
  const std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto script = d.write("replay.txt", recorded + "press replay\nwait 600\ndump\n");
  const auto dumps = runScript(d, script.string(), "--set defaultPracticeMode=9");
  ASSERT_EQ(dumps.size(), 2u);
  const auto& again = dumps.back();
  EXPECT_EQ(again["scene"], "practiceScene");
  EXPECT_EQ(again["overlays"], nlohmann::json::array());
  const auto& st = again["state"];
  EXPECT_EQ(st["overlayState"], "normal");
  EXPECT_EQ(st["ballCount"], 9);
  EXPECT_EQ(st["score"], 0);
  EXPECT_EQ(st["completedShots"], 0);
  EXPECT_EQ(st["userShots"], 0);
  EXPECT_EQ(st["clock"], "00:00:00");
  EXPECT_EQ(st["isRunning"], true);
  ASSERT_EQ(st["balls"].size(), 10u);
  for (const auto& b : st["balls"]) {
    EXPECT_TRUE(b["active"].get<bool>()) << b;
    EXPECT_FALSE(b["hasTouched"].get<bool>()) << b;
  }
}

// The overlay fades the music out; leaving it by the back key must bring the
// menu music back, as its own button does, or the menus stay silent.
TEST(PracticeScript, BackKeyFromTheWinOverlayBringsTheMenuMusicBack) {
  tv::TempDir d;
  std::ifstream in(PRACTICE_SCRIPT);
  const std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto script = d.write("back.txt", recorded + "wait 1000\ndump\nkey back\nwait 1000\ndump\n");
  const auto dumps = runScript(d, script.string(), "--set defaultPracticeMode=9");
  ASSERT_EQ(dumps.size(), 3u);
  EXPECT_EQ(dumps[1]["overlays"], nlohmann::json::array({"winOverlay"}));
  const auto& after = dumps[2];
  EXPECT_EQ(after["scene"], "modeScene");
  EXPECT_EQ(after["sounds"], nlohmann::json::array({"ingame.mp3"}));
}

}  // namespace
