// The level complete screen: the stars land one by one with their sounds,
// the rating is stored with the last one, and only then do the buttons come
// up; continue, replay and back lead where they should.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"
#include "game/modes/arcade_scenes/game_scene3.h"
#include "game/modes/arcade_scenes/statistics_scene.h"

namespace {

// Plays the level complete screen frame by frame and checks what a player would see, hear and have
// stored. The fixture puts stage and level into the globals, opens the scene with the result of a
// won level and runs one frame. The tests then advance a counted number of frames and compare the
// scene's dumped state, its display objects, the drained sound names and the stored stars. Buttons
// are pressed through driver commands, and they act only once the rating is in. One game instance
// serves all cases of a test, so stored results carry over from case to case.
struct Complete : tv::Game {
  std::ostringstream sink;
  game::StatisticsScene& stats() {
    return *static_cast<game::StatisticsScene*>(engine.scenes().scene("statisticsScene"));
  }
  nlohmann::json state() {
    nlohmann::json d;
    stats().dumpState(d);
    return d;
  }
  // The screen as a won level opens it, for stage / level of the globals.
  void enter(int stage, int level, int score, int cues, const std::string& accuracy, int balls) {
    // Stage and level reach the scene through the globals, not through the parameters, so both are
    // set before the scene is opened.
    app->g().currStage = stage;
    app->g().currLevel = level;
    engine::GotoOptions o;
    o.params = {{"score", score}, {"remainingCue", cues}, {"accuracy", accuracy}, {"balls", balls}};
    engine.scenes().gotoScene("statisticsScene", o);
    frames(1);
  }
  void press(const std::string& id) { engine::Driver(engine, sink, sink).execute("press " + id); }
  // Looks at the view's direct children and one level inside groups, so an object nested deeper is
  // not found. The result is null then, and callers use it unchecked, so an id must exist even
  // while its object is hidden.
  engine::DisplayObject* byId(const std::string& id) {
    for (const auto& c : stats().view()->children()) {
      if (c->id == id) return c.get();
      if (auto* g = dynamic_cast<engine::Group*>(c.get()))
        for (const auto& cc : g->children())
          if (cc->id == id) return cc.get();
    }
    return nullptr;
  }
  int starsShown() {
    int n = 0;
    for (const char* id : {"star1", "star2", "star3"}) n += byId(id)->isVisible() ? 1 : 0;
    return n;
  }
  // Counts by sound name, so a sound played twice since the last drain counts twice.
  long played(const nlohmann::json& names, const engine::audio::Sound* s) {
    return std::count(names.begin(), names.end(), s->name);
  }
};

TEST(StatisticsScene, StarsLandWithTheirSoundsAndTheRatingIsStoredBeforeTheButtonsCome) {
  struct Case {
    int level, score, cues;
    const char* accuracy;
    int balls, stars;
    const char* accuracyLine;
    const char* totalLine;
  };
  // The totals agree with score plus 100 per remaining cue plus the accuracy times 100, cut to a
  // whole number. The third case shows the cut: 400 + 200 + 56 = 656, because 0.57 * 100 lies just
  // below 57 in a double. Levels must ascend, since the check for an early store compares the size
  // of the shared result list with the level.
  const Case cases[] = {
      {1, 100, 5, " 1.00", 1, 3, "Accuracy: 100%", "Score: 700"},
      {2, 100, 1, " 0.20", 1, 1, "Accuracy: 20%", "Score: 220"},
      {3, 400, 2, " 0.57", 4, 2, "Accuracy: 57%", "Score: 656"},
  };
  Complete c;
  const auto& cat = c.app->catalogue();
  auto& audio = c.engine.audio();
  const double H = c.app->g().H, W = c.app->g().W;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.totalLine);
    c.engine.scenes().gotoScene("menuScene");
    c.frames(2);
    c.enter(2, k.level, k.score, k.cues, k.accuracy, k.balls);
    (void)audio.drainPlayed();
    auto s = c.state();
    EXPECT_EQ(s["lines"], nlohmann::json({"Remaining Cue: " + std::to_string(k.cues), k.accuracyLine,
                                          "Score: " + std::to_string(k.score)}));
    EXPECT_EQ(c.starsShown(), 0);
    EXPECT_GT(c.byId("continue")->contentBounds().y, H);  // the bar waits below the screen
    c.frames(45);                                         // 750 ms: nothing yet
    EXPECT_EQ(c.starsShown(), 0);
    EXPECT_EQ(c.state()["lines"][2], "Score: " + std::to_string(k.score));
    // With the frame run by enter() this makes 50 frames, about 833 ms. The total and the first
    // star therefore appear between frames 46 and 50.
    c.frames(4);
    EXPECT_EQ(c.state()["lines"][2], k.totalLine);
    EXPECT_EQ(c.starsShown(), 1);
    EXPECT_GT(c.byId("star1")->xScale(), 4);  // falling in from eight times its size
    int bombs = 0;
    for (int i = 1; i <= k.stars; ++i) {
      // An entry for the level exists once the list is at least that long. This is asked before
      // each star lands, the last one included.
      EXPECT_FALSE(c.app->g().existData.stage2Res.has_value() &&
                   static_cast<int>(c.app->g().existData.stage2Res->size()) >= k.level)
          << "stored before the last star";
      // Thirty frames are 500 ms, the beat of one star: star i lands with its bomb sound while
      // star i + 1 comes into view, up to the rating.
      c.frames(30);
      // Each drain returns only what was played since the one before, so bombs adds up over the
      // steps while the win sound is looked for in each step alone.
      const auto names = audio.drainPlayed();
      bombs += static_cast<int>(c.played(names, cat.bombSFX));
      EXPECT_EQ(bombs, i) << names;
      EXPECT_EQ(c.played(names, cat.winSFX), i == k.stars ? 1 : 0) << names;
      EXPECT_EQ(c.starsShown(), std::min(i + 1, k.stars));
    }
    ASSERT_TRUE(c.app->g().existData.stage2Res.has_value());
    EXPECT_EQ((*c.app->g().existData.stage2Res)[static_cast<std::size_t>(k.level - 1)], k.stars);
    EXPECT_TRUE(c.stats().buttonsReady());
    c.frames(30);
    EXPECT_EQ(c.played(audio.drainPlayed(), cat.bombSFX), 0);  // no star beyond the rating
    EXPECT_EQ(c.starsShown(), k.stars);
    for (const char* id : {"star1", "star2", "star3"}) EXPECT_DOUBLE_EQ(c.byId(id)->xScale(), 1);
    // The bar at its place: continue at the bottom centre, 12 above the edge,
    // replay to its left and back to its right, all on the screen.
    const auto cont = c.byId("continue")->contentBounds(), rep = c.byId("replay")->contentBounds(),
               back = c.byId("back")->contentBounds();
    EXPECT_NEAR(cont.y + cont.height, H - 12, 1e-6);
    EXPECT_NEAR(cont.x + cont.width / 2, W / 2, 1e-6);
    EXPECT_LT(rep.x + rep.width, cont.x);
    EXPECT_GT(back.x, cont.x + cont.width);
    EXPECT_GE(rep.x, 0);
    EXPECT_LE(back.x + back.width, W);
  }
}

TEST(StatisticsScene, ButtonsWaitForTheRatingAndTheBackKeyDoesNothing) {
  Complete c;
  c.enter(1, 4, 100, 5, " 1.00", 1);
  // Pressed one frame after opening. The press must be dropped rather than kept for later: a
  // second on, the scene and level 4 are unchanged.
  c.press("continue");
  c.frames(60);
  EXPECT_EQ(c.engine.scenes().currentSceneName(), "statisticsScene");
  EXPECT_EQ(c.app->g().currLevel, 4);
  // Neither does the device back key, before or after.
  c.frames(60 * 3);
  ASSERT_TRUE(c.stats().buttonsReady());
  engine::Driver(c.engine, c.sink, c.sink).execute("key back");
  c.frames(60);
  EXPECT_EQ(c.engine.scenes().currentSceneName(), "statisticsScene");
  EXPECT_TRUE(c.engine.scenes().overlayName().empty());
}

TEST(StatisticsScene, ContinueReplayAndBackLeadWhereTheySay) {
  struct Case {
    int level;
    const char* button;
    const char* scene;
    int nextLevel;
  };
  const Case cases[] = {
      {3, "continue", "gameScene3", 4},
      {15, "continue", "gameScene3", 15},  // the last level is played again
      {7, "replay", "gameScene3", 7},
      {7, "back", "menuScene", 7},
  };
  Complete c;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.button) + " on level " + std::to_string(k.level));
    c.engine.scenes().gotoScene("menuScene");
    c.frames(2);
    c.enter(3, k.level, 200, 3, " 1.00", 2);
    c.frames(60 * 3);
    ASSERT_TRUE(c.stats().buttonsReady());
    c.press(k.button);
    c.frames(60);
    ASSERT_EQ(c.engine.scenes().currentSceneName(), k.scene);
    EXPECT_EQ(c.app->g().currStage, 3);
    EXPECT_EQ(c.app->g().currLevel, k.nextLevel);
    // The menu has no rules to look at; the checks below are for a game that was started.
    if (std::string(k.scene) != "gameScene3") continue;
    auto& g3 = *static_cast<game::GameScene3*>(c.engine.scenes().scene("gameScene3"));
    EXPECT_EQ(g3.stage(), 3);
    EXPECT_EQ(g3.level(), k.nextLevel);
    // The new game starts from fresh rules: the 3 cues and 200 points handed to the screen must
    // not leak into it.
    EXPECT_EQ(g3.rules().getRemainingCue(), 5);
    EXPECT_EQ(g3.rules().score(), 0);
    EXPECT_EQ(g3.rules().potted(), 0);
  }
}

}  // namespace
