// Mode selection and the ball-number overlay in process: the guard on the
// direct buttons, the entrance, the music restart, the overlay's title and
// which global its choice sets.
#include "screens_fixture.h"

#include "game/shell/constants.h"

namespace {

using namespace screens_test;

const std::vector<std::string> kTables = {"gameScene", "gameScene2", "stageScene", "practiceScene"};
const std::string kSilentRecord = R"({"isSoundOn": false})";

// Has to start on the menu, since it presses the menu's offline button. The ASSERT returns from
// this helper alone, not from the calling test, so after a failure here the caller still runs on
// and its own checks fail too.
void toModeScene(Game& g) {
  g.run("press offline");
  g.run("wait 1500");  // fade and entrance
  ASSERT_EQ(g.engine.scenes().currentSceneName(), "modeScene");
}

TEST(ModeScene, EightBallThenArcadeStartsOnlyTheEightBallTable) {
  Game g({}, kTables);
  toModeScene(g);
  // tapDirect calls the listeners past the transition's touch blocker, so the second and third
  // taps arrive while the first one's fade is running. The scene's own guard has to drop them;
  // with ordinary presses the blocker could hide a broken guard.
  g.tapDirect("eightBall");
  g.tapDirect("arcade");
  g.tapDirect("nightBall");
  g.run("wait 700");
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "gameScene");
  EXPECT_EQ(g.shown["gameScene"], 1);
  EXPECT_EQ(g.shown["stageScene"], 0);
  EXPECT_EQ(g.shown["gameScene2"], 0);
  EXPECT_EQ(g.engine.scenes().scene("stageScene"), nullptr) << "never even created";
}

TEST(ModeScene, GuardIsClearedWhenTheSceneIsShownAgain) {
  Game g({}, kTables);
  toModeScene(g);
  g.run("press arcade");
  g.run("wait 700");
  ASSERT_EQ(g.engine.scenes().currentSceneName(), "stageScene");
  // Leaves the table by command instead of by a button, so the guard can only have been cleared by
  // the mode scene being shown again.
  g.run("goto modeScene");
  g.run("wait 1200");
  EXPECT_EQ(g.state()["guard"], false);
  g.run("press nightBall");
  g.run("wait 700");
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "gameScene2");
}

TEST(ModeScene, ButtonsComeInFromTheRightOneAfterAnotherAndOvershoot) {
  Game g;
  // No wait follows this press: the state must be read while the buttons are still parked, before
  // the entrance starts.
  g.run("press offline");
  const char* ids[] = {"eightBall", "nightBall", "arcade", "practice"};
  const double W = g.app->g().W;
  json s = g.state();
  for (const char* id : ids) EXPECT_GT(s["buttonX"][id].get<double>(), W) << id << " parked off the right edge";
  // Frame by frame: when each starts to move and how far left it goes.
  std::map<std::string, int> firstMove;
  std::map<std::string, double> minX;
  // The loop steps single frames so that no position between two looks is missed. At 60 frames a
  // second 120 frames are two seconds, enough for the last button, which starts about 36 frames
  // after the first, to settle.
  for (int frame = 1; frame <= 120; ++frame) {
    g.run("frames 1");
    s = g.state();
    for (const char* id : ids) {
      const double x = s["buttonX"][id];
      // Crossing the right edge counts as the start of the move, which is later than the first
      // change of x. Only differences from the first button are compared below, so a delay shared
      // by all four cancels out.
      if (!firstMove.count(id) && x < W) firstMove[id] = frame;
      if (!minX.count(id) || x < minX[id]) minX[id] = x;
    }
  }
  for (int i = 0; i < 4; ++i) {
    const std::string id = ids[i];
    SCOPED_TRACE(id);
    ASSERT_TRUE(firstMove.count(id));
    // 200 ms are 12 frames, so the expected gaps are 0, 12, 24 and 36 frames, with one frame of
    // tolerance for rounding.
    EXPECT_NEAR(firstMove[id] - firstMove["eightBall"], 12 * i, 1) << "200 ms apart";
    EXPECT_DOUBLE_EQ(minX[id], s["buttonRestX"][id].get<double>() - 40) << "overshoots by 40 units";
    // s still holds the state of the last frame stepped, so this compares the final position,
    // while minX keeps the leftmost one.
    EXPECT_DOUBLE_EQ(s["buttonX"][id].get<double>(), s["buttonRestX"][id].get<double>()) << "and settles";
  }
}

TEST(ModeScene, EightBallRestartsTheMusicAndArcadeLeavesItAlone) {
  Game g({}, kTables);
  auto& audio = g.audio();
  toModeScene(g);
  g.dump();
  g.run("press eightBall");
  // 550 ms falls in the gap between the end of the 500 ms fade-out and the start of the new music,
  // which must be playing by 650 ms.
  g.run("wait 550");
  EXPECT_FALSE(audio.isActive(game::MUSIC_CHANNEL)) << "faded out over 500 ms";
  g.run("wait 100");
  EXPECT_TRUE(audio.isPlaying(game::MUSIC_CHANNEL));
  EXPECT_EQ(audio.soundOn(game::MUSIC_CHANNEL), g.app->catalogue().bgMusic);
  // The channel's own volume is already full while the fade-in runs; the fade shows in
  // effectiveVolume, which is checked once its 1000 ms have surely passed.
  EXPECT_DOUBLE_EQ(audio.volume(game::MUSIC_CHANNEL), 1.0);
  g.run("wait 1100");
  EXPECT_NEAR(audio.effectiveVolume(game::MUSIC_CHANNEL), 1.0, 1e-9) << "1000 ms fade-in done";

  Game h({}, kTables);
  toModeScene(h);
  const auto* before = h.audio().soundOn(game::MUSIC_CHANNEL);
  // Drains the sounds of start-up and of the offline press, so the list read at the end holds only
  // what the arcade press played. The sound pointer alone would not do: it is the same after a
  // restart of the same music.
  h.dump();
  h.run("press arcade");
  h.run("wait 1200");
  EXPECT_TRUE(h.audio().isPlaying(game::MUSIC_CHANNEL));
  EXPECT_EQ(h.audio().soundOn(game::MUSIC_CHANNEL), before);
  EXPECT_EQ(h.dump()["sounds"], json::array({h.app->catalogue().clickSFX->name})) << "the music was not started again";
}

TEST(ModeScene, WithSoundOffChoosingAModeChangesNoMusic) {
  Game g(kSilentRecord, kTables);
  toModeScene(g);
  g.run("press eightBall");
  g.run("wait 2000");
  EXPECT_FALSE(g.audio().isActive(game::MUSIC_CHANNEL));
  g.run("goto modeScene");
  g.run("wait 1200");
  g.run("press practice");
  g.run("wait 400");
  g.run("press 9ball");
  g.run("wait 2000");
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "practiceScene");
  EXPECT_FALSE(g.audio().isActive(game::MUSIC_CHANNEL));
  // The dump must outlive the loop: a range over a member of a temporary dangles.
  const auto dump = g.dump();
  for (const auto& name : dump["sounds"]) EXPECT_EQ(name, g.app->catalogue().clickSFX->name);
}

TEST(ModeScene, PracticeOpensEveryTimeAndTheBackKeyClosesIt) {
  Game g;
  toModeScene(g);
  // Repeated because a guard or state left set by the first closing would only block a later
  // opening.
  for (int i = 0; i < 3; ++i) {
    g.run("press practice");
    g.run("wait 400");
    json d = g.dump();
    ASSERT_EQ(d["overlays"], json::array({"ballNumOverlay"})) << "opening " << i + 1;
    EXPECT_EQ(d["overlayState"]["title"], "PRACTICE MODE");
    EXPECT_EQ(d["state"]["modeState"], "ballNumOverlay");
    g.run("press close");
    g.run("wait 400");
    EXPECT_EQ(g.dump()["overlays"], json::array());
  }
  g.run("press practice");
  g.run("wait 400");
  g.run("key back");
  g.run("wait 400");
  EXPECT_EQ(g.dump()["overlays"], json::array());
  EXPECT_EQ(g.state()["modeState"], "normal");
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "modeScene");
  // The first back key was used up by closing the overlay; with the state normal again, the second
  // one leaves for the menu.
  g.run("key back");
  g.run("wait 700");
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "menuScene");
}

// Each half has a Game of its own, so the global that must not change is compared with its
// starting value of 15.
TEST(BallNumOverlay, TitleAndTheGlobalItSetsFollowTheCaller) {
  // Practice, from mode selection: leaves the online choice alone.
  Game g({}, kTables);
  toModeScene(g);
  g.run("press practice");
  g.run("wait 400");
  g.run("press 9ball");
  g.run("wait 700");
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "practiceScene");
  EXPECT_EQ(g.app->g().defaultPracticeMode, 9);
  EXPECT_EQ(g.app->g().defaultOLMode, 15);

  // Online, from the menu: the online table is not built yet, so the choice
  // is kept, the overlay closes and the menu stays.
  Game h;
  h.run("press online");
  h.run("wait 400");
  h.run("press login");
  h.run("wait 700");
  EXPECT_EQ(h.dump()["overlayState"]["title"], "VS MODE");
  EXPECT_EQ(h.dump()["overlayState"]["nextScene"], "online");
  h.run("press 9ball");
  h.run("wait 400");
  EXPECT_EQ(h.app->g().defaultOLMode, 9);
  EXPECT_EQ(h.app->g().defaultPracticeMode, 15);
  EXPECT_EQ(h.engine.scenes().currentSceneName(), "menuScene");
  EXPECT_EQ(h.dump()["overlays"], json::array());
  EXPECT_TRUE(h.audio().isPlaying(game::MUSIC_CHANNEL)) << "no table to go to, so the music stays";
  bool logged = false;
  // The scene stays the same whether or not a change was tried, so the log line naming the absent
  // scene is the evidence that the choice did ask for it.
  for (const auto& l : h.logLines) logged = logged || l.find("gameScene4") != std::string::npos;
  EXPECT_TRUE(logged);
  // The next choice, eight-ball, sets 15 again.
  h.run("press online");
  h.run("wait 400");
  h.run("press login");
  h.run("wait 700");
  h.run("press 8ball");
  // The value was 9 after the previous choice, so 15 here must come from this press and not from
  // the starting value.
  EXPECT_EQ(h.app->g().defaultOLMode, 15);
}

TEST(BallNumOverlay, PracticeChoiceStartsTheInGameMusicAfterTheFade) {
  Game g({}, kTables);
  toModeScene(g);
  g.run("press practice");
  g.run("wait 400");
  g.run("press 8ball");
  EXPECT_EQ(g.app->g().defaultPracticeMode, 15);
  g.run("wait 550");
  EXPECT_FALSE(g.audio().isActive(game::MUSIC_CHANNEL));
  g.run("wait 100");
  EXPECT_TRUE(g.audio().isPlaying(game::MUSIC_CHANNEL));
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "practiceScene");
}

TEST(ModeScene, TablesThatAreNotBuiltLeaveTheAppWhereItIs) {
  Game g;  // no stand-ins: none of the tables exists
  toModeScene(g);
  g.run("press eightBall");
  g.run("wait 700");
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "modeScene");
  EXPECT_EQ(g.state()["guard"], false) << "nothing acted, so the other buttons still work";
  g.run("press arcade");
  g.run("wait 700");
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "modeScene");
  EXPECT_TRUE(g.audio().isPlaying(game::MUSIC_CHANNEL));
}

}  // namespace

namespace {

// Works only from the menu with no overlay open, so callers close the overlay before using it
// again. Its dump also drains the list of played sounds.
void openOnlineOverlay(Game& g) {
  g.run("press online");
  g.run("wait 400");
  g.run("press login");
  g.run("wait 700");
  ASSERT_EQ(g.dump()["overlayState"]["title"], "VS MODE");
}

// Reads the file anew on each call, so the checks see what was really written to disk and not the
// record in memory. A missing file makes the parse throw.
json savedRecord(Game& g) { return readJson(g.dir.path / "data" / "savedData.json"); }

}  // namespace

TEST(BallNumOverlay, OnlineItShowsTheTableTheSearchIsForAndSwitchesIt) {
  // A record from before the Pro table: classic, and the record untouched
  // until the player picks the other table.
  Game g(R"({"isSoundOn": false, "totalWin": 2})");
  openOnlineOverlay(g);
  EXPECT_EQ(g.dump()["overlayState"]["tablePhysics"], "classic");
  // Classic is already in force, so this press changes nothing and must not add the key to the
  // file.
  g.run("press tableClassic");
  EXPECT_FALSE(savedRecord(g).contains("tablePhysics"));

  g.run("press tablePro");
  EXPECT_EQ(g.dump()["overlayState"]["tablePhysics"], "pro");
  EXPECT_EQ(savedRecord(g)["tablePhysics"], "pro");
  // The win count from the old record must survive the save that adds the new key.
  EXPECT_EQ(savedRecord(g)["totalWin"], 2);
  g.run("press close");
  g.run("wait 400");

  // Shown again, the last choice stands; and it is the offline choice too.
  openOnlineOverlay(g);
  EXPECT_EQ(g.dump()["overlayState"]["tablePhysics"], "pro");
  g.run("press close");
  g.run("wait 400");
  toModeScene(g);
  EXPECT_EQ(g.state()["tablePhysics"], "pro");

  // Practice keeps its choice on the mode screen: its overlay has none.
  g.run("press practice");
  g.run("wait 400");
  EXPECT_FALSE(g.dump()["overlayState"].contains("tablePhysics"));
}
