// The game binary driven by a script: menu, offline, eight-ball; the back key
// opens and closes the pause overlay; the user's break; the bot's 2.1 s cue
// animation in its three steps and its strike.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "pool_run.h"

namespace {

std::vector<nlohmann::json> runScript(const tv::TempDir& d, const std::string& script, const std::string& extra = "") {
  const auto cfg = d.write("config.json", tv::offlineSettings());
  const auto r = test_support::runPool(
      d.path, script, "--data-dir \"" + (d.path / "data").string() + "\" --config \"" + cfg.string() + "\"" + extra);
  EXPECT_TRUE(r.exitCode == 0) << r.command;
  return r.dumps;
}

TEST(EightBallScript, MenuToGameSceneBackKeyBreakAndTheBotsAnimatedTurn) {
  tv::TempDir d;
  const auto dumps = runScript(d, EIGHT_FLOW_SCRIPT);
  ASSERT_GE(dumps.size(), 10u);
  EXPECT_EQ(dumps[0]["scene"], "gameScene");
  EXPECT_EQ(dumps[0]["state"]["overlayState"], "normal");
  EXPECT_EQ(dumps[0]["state"]["labels"], (nlohmann::json{{"me", "Me"}, {"bot", "Bot"}}));
  EXPECT_EQ(dumps[1]["overlays"], nlohmann::json::array({"pauseScene"}));
  EXPECT_EQ(dumps[1]["state"]["overlayState"], "pauseScene");
  EXPECT_EQ(dumps[2]["overlays"], nlohmann::json::array());
  EXPECT_EQ(dumps[2]["state"]["overlayState"], "normal");

  // After the break: the bot's steps in order, then its strike.
  std::vector<std::string> steps;
  double turnAt = -1, strikeAt = -1;
  for (std::size_t i = 3; i < dumps.size(); ++i) {
    const auto& st = dumps[i]["state"];
    EXPECT_EQ(st["userShots"], 1) << "only the break is the user's";
    const std::string step = st["botCueTween"];
    if (!step.empty() && (steps.empty() || steps.back() != step)) steps.push_back(step);
    if (step == "turn" && turnAt < 0) {
      turnAt = dumps[i]["time"].get<double>();
      EXPECT_EQ(st["currentPlayer"], "bot");
      EXPECT_EQ(st["touchIsAvailable"], false);
    }
    if (st["botStrikes"].get<int>() > 0 && strikeAt < 0) strikeAt = dumps[i]["time"].get<double>();
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"turn", "drawBack", "push"}));
  ASSERT_GE(turnAt, 0);
  ASSERT_GE(strikeAt, 0) << "the bot never struck";
  // Dumps every 0.5 s: the strike lands 2.1 s after the animation began, give or take a dump.
  EXPECT_GE(strikeAt - turnAt, 1500);
  EXPECT_LE(strikeAt - turnAt, 2700);
}

// Whole recorded frames, the user's touches against the bot's own turns, to
// the end of the frame (scripts written by vsbot_script_gen). Against Hard
// the search thinks on a worker while the cue animates, from the frame's
// seeded source and its step budget alone, so the binary replays the frame
// the generator played in-process.
TEST(VsBotScript, RecordedFramesReachTheirOverlayAndSaveTheResult) {
  struct Case {
    const char* script;
    const char* scene;
    const char* level = "easy";
    const char* extra = "";
  };
  for (const Case& c : {Case{EIGHT_FRAME_SCRIPT, "gameScene"}, Case{NINE_FRAME_SCRIPT, "gameScene2"},
                        Case{EIGHT_HARD_FRAME_SCRIPT, "gameScene", "hard", " --set botLevel=hard"},
                        Case{NINE_HARD_FRAME_SCRIPT, "gameScene2", "hard", " --set botLevel=hard"}}) {
    SCOPED_TRACE(std::string(c.scene) + " " + c.level);
    tv::TempDir d;
    const auto dumps = runScript(d, c.script, c.extra);
    ASSERT_EQ(dumps.size(), 1u);
    const auto& last = dumps.back();
    const auto& st = last["state"];
    EXPECT_EQ(last["scene"], c.scene);
    EXPECT_EQ(st["botLevel"], c.level);
    const std::string overlay = st["overlayState"];
    ASSERT_TRUE(overlay == "winOverlay" || overlay == "loseOverlay") << overlay;
    EXPECT_EQ(last["overlays"], nlohmann::json::array({overlay}));
    EXPECT_EQ(st["rules"]["frameOver"], true);
    EXPECT_EQ(st["isRunning"], false);
    const bool won = overlay == "winOverlay";
    EXPECT_EQ(last["savedData"]["totalWin"], won ? 1 : 0);
    EXPECT_EQ(last["savedData"]["totalLose"], won ? 0 : 1);
    const auto& lines = last["overlayState"]["lines"];
    ASSERT_EQ(lines.size(), 4u);
    const int shots = st["userShots"];
    EXPECT_GE(shots, 2) << "the bot never gave the turn back";
    EXPECT_EQ(lines[1], std::string(won ? "Total Cue: " : "Your Total Cue: ") + std::to_string(shots));
    EXPECT_EQ(lines[3], std::string("WINs/LOSEs: ") + (won ? "1/0" : "0/1"));
    EXPECT_GT(st["botStrikes"].get<int>(), 0);
  }
}

}  // namespace
