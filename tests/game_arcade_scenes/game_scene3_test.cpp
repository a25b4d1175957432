// An arcade level played in the real scene on a 480x320 screen: the recorded
// solution of a level wins and reaches the level complete screen with the
// record updated; misses lower the counter to the loss; the back key follows
// the overlay state.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/display/text.h"

#include "fixture.h"
#include "game/modes/arcade/solutions.h"
#include "game/modes/arcade_scenes/game_scene3.h"
#include "game/modes/arcade_scenes/statistics_scene.h"
#include "game/shell/constants.h"
#include "game/table/sim/table.h"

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
  ~Arcade() = default;
  void frames(int n) { engine.runFrames(n); }
  game::GameScene3& scene() { return *static_cast<game::GameScene3*>(engine.scenes().scene("gameScene3")); }
  std::string current() { return engine.scenes().currentSceneName(); }
  // Strikes and runs until the controls come back or the level is decided.
  bool strike(const game::arcade::Strike& s) {
    auto& sc = scene();
    sc.setCueAngle(s.angle);
    app->g().xOffsetPercent = s.xOffset;
    if (!sc.userStrike(s.power)) return false;
    for (int n = 0; n < 60 * 60 && !sc.touchIsAvailable && sc.rules().outcome() == game::arcade::Outcome::Playing; ++n)
      frames(1);
    return true;
  }
  nlohmann::json dump() {
    nlohmann::json out;
    scene().dumpState(out);
    return out;
  }
};

// The object with this id anywhere under `g`.
engine::DisplayObject* findId(const engine::Group& g, const std::string& id) {
  for (const auto& c : g.children()) {
    if (c->id == id) return c.get();
    if (const auto* sub = dynamic_cast<const engine::Group*>(c.get()))
      if (auto* o = findId(*sub, id)) return o;
  }
  return nullptr;
}

// Visible with every group above it.
bool shown(const engine::DisplayObject* o) {
  for (; o != nullptr; o = o->parent())
    if (!o->isVisible()) return false;
  return true;
}

std::vector<std::string> ballSequences(Arcade& a) {
  std::vector<std::string> v;
  for (int i = 1; i <= a.scene().rules().balls(); ++i) v.push_back(a.scene().ballSprite(i)->sequence());
  return v;
}

const game::arcade::LevelSolution& solution(int stage, int level) {
  static const auto all = game::arcade::loadSolutions(ARCADE_SOLUTIONS_FILE);
  for (const auto& s : all)
    if (s.stage == stage && s.level == level) return s;
  throw std::runtime_error("no recorded solution");
}

TEST(GameScene3, RecordedSolutionWinsAndTheLevelCompleteScreenStoresStars) {
  Arcade a(1, 1);
  ASSERT_EQ(a.scene().geometry().W, game::arcade::solutionGeometry().W);
  ASSERT_EQ(a.scene().geometry().H, game::arcade::solutionGeometry().H);
  const auto& sol = solution(1, 1);
  auto& audio = a.engine.audio();
  ASSERT_TRUE(audio.isPlaying(game::MUSIC_CHANNEL));
  for (const auto& s : sol.strikes) {
    if (a.scene().rules().outcome() != game::arcade::Outcome::Playing) break;
    ASSERT_TRUE(a.strike(s));
  }
  EXPECT_EQ(a.scene().rules().outcome(), game::arcade::Outcome::Won);
  // The music fades out over 800 ms from the winning pot.
  a.frames(24);
  EXPECT_TRUE(audio.isPlaying(game::MUSIC_CHANNEL));
  EXPECT_LT(audio.effectiveVolume(game::MUSIC_CHANNEL), 0.75);
  a.frames(30);
  EXPECT_FALSE(audio.isPlaying(game::MUSIC_CHANNEL));
  EXPECT_EQ(a.scene().rules().userShots(), static_cast<int>(sol.strikes.size()));
  // The stars land one by one 800 ms after the screen shows; the rating is
  // stored with the last of them.
  a.frames(60 * 4);
  ASSERT_EQ(a.current(), "statisticsScene");
  const auto* st = static_cast<game::StatisticsScene*>(a.engine.scenes().scene("statisticsScene"));
  ASSERT_TRUE(st->buttonsReady());
  const auto& rec = a.app->g().existData;
  EXPECT_EQ(rec.stage1, 2);
  ASSERT_TRUE(rec.stage1Res.has_value());
  ASSERT_GE(rec.stage1Res->size(), 1u);
  EXPECT_EQ((*rec.stage1Res)[0], st->rating().stars);
  EXPECT_GE(st->rating().stars, 1);
  // The rating is of what was played: every ball's score and the cues left.
  const auto& r = a.scene().rules();
  EXPECT_EQ(st->rating().total - r.score() - r.getRemainingCue() * 100,
            game::arcade::rateLevel(0, 0, r.accuracyText(), r.balls()).total);
  // Back leads to the main menu; the level grid shows level 2 open with no
  // stars, level 1 with its rating.
  std::ostringstream sink;
  engine::Driver(a.engine, sink, sink).execute("press back");
  a.frames(60);
  ASSERT_EQ(a.current(), "menuScene");
  a.engine.scenes().gotoScene("levelScene");
  a.frames(2);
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
  const game::arcade::Strike tap{90, 0.3, 0};
  std::vector<std::string> seen{a.dump()["cueText"]};
  for (int i = 0; i < 5 && a.scene().overlayState == game::OverlayState::Normal; ++i) {
    ASSERT_TRUE(a.strike(tap));
    a.frames(90);  // the "-1 Cue" lands 1.2 s after the shot ends
    seen.push_back(a.dump()["cueText"]);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Cue x5", "Cue x4", "Cue x3", "Cue x2", "Cue x1", "Cue x0"}));
  EXPECT_EQ(a.scene().overlayState, game::OverlayState::LoseOverlay);
  EXPECT_EQ(a.engine.scenes().overlayName(), "loseOverlay");
  EXPECT_EQ(a.scene().rules().outcome(), game::arcade::Outcome::Lost);
  EXPECT_EQ(a.app->g().existData.stage1, 1);
}

// The lose overlay fades the music out; its back-key exit must bring the
// menu music back as the overlay's own button does, and only with sound on.
TEST(GameScene3, BackKeyFromTheLoseOverlayRestartsTheMenuMusicWhenSoundIsOn) {
  for (const bool soundOn : {true, false}) {
    SCOPED_TRACE(soundOn ? "sound on" : "sound off");
    Arcade a(1, 1);
    a.app->g().existData.isSoundOn = soundOn;
    const game::arcade::Strike tap{90, 0.3, 0};
    for (int i = 0; i < 5 && a.scene().overlayState == game::OverlayState::Normal; ++i) {
      ASSERT_TRUE(a.strike(tap));
      a.frames(90);
    }
    ASSERT_EQ(a.scene().overlayState, game::OverlayState::LoseOverlay);
    a.frames(60);
    auto& audio = a.engine.audio();
    ASSERT_FALSE(audio.isPlaying(game::MUSIC_CHANNEL)) << "the overlay faded it out";
    a.engine.queueKey("back", true);
    a.engine.queueKey("back", false);
    a.frames(60);
    EXPECT_EQ(a.current(), "modeScene");
    EXPECT_EQ(audio.isPlaying(game::MUSIC_CHANNEL), soundOn);
    if (soundOn) {
      EXPECT_EQ(audio.soundOn(game::MUSIC_CHANNEL), a.app->catalogue().menuMusic);
    }
  }
}

TEST(GameScene3, BackKeyPausesThenResumes) {
  Arcade a(1, 1);
  a.engine.queueKey("back", true);
  a.engine.queueKey("back", false);
  a.frames(30);
  EXPECT_EQ(a.scene().overlayState, game::OverlayState::PauseScene);
  EXPECT_TRUE(a.scene().table().paused());
  a.engine.queueKey("back", true);
  a.engine.queueKey("back", false);
  a.frames(30);
  EXPECT_EQ(a.scene().overlayState, game::OverlayState::Normal);
  EXPECT_FALSE(a.scene().table().paused());
}

TEST(GameScene3, EverySetUpPaintsTheBallsAnewAndTheSeedRepeatsThem) {
  std::vector<std::string> first;
  {
    Arcade a(1, 7);
    first = ballSequences(a);
    ASSERT_EQ(first.size(), 8u);
    const std::set<std::string> allowed{"ballColor1", "ballColor2", "ballColor3", "ballColor4"};
    for (int i = 1; i <= 8; ++i) {
      EXPECT_TRUE(allowed.count(first[static_cast<std::size_t>(i - 1)])) << first[static_cast<std::size_t>(i - 1)];
      EXPECT_EQ(a.scene().ballSprite(i)->name, "ball");
    }
    // Chosen per ball, not once for the level.
    EXPECT_GT(std::set<std::string>(first.begin(), first.end()).size(), 1u);
    // A replay through the relay scene sets the level up again, in new colours.
    engine::GotoOptions o;
    o.params = {{"nextScene", "gameScene3"}};
    a.engine.scenes().gotoScene("composerCanvas", o);
    a.frames(60);
    ASSERT_EQ(a.current(), "gameScene3");
    EXPECT_NE(ballSequences(a), first);
  }
  Arcade again(1, 7);
  EXPECT_EQ(ballSequences(again), first);
}

TEST(GameScene3, HeadUpDisplayStaysWhileTheControlsAreHidden) {
  Arcade a(2, 7);
  const auto& view = *a.scene().view();
  const double W = a.app->g().W;
  auto* pause = findId(view, "pause");
  auto* cue = dynamic_cast<engine::Text*>(findId(view, "cueCounter"));
  auto* score = dynamic_cast<engine::Text*>(findId(view, "score"));
  auto* label = dynamic_cast<engine::Text*>(findId(view, "levelLabel"));
  auto* point = findId(view, "contactPoint");
  ASSERT_TRUE(pause && cue && score && label && point);
  EXPECT_EQ(label->text(), "Level 2-7");
  EXPECT_EQ(cue->text(), "Cue x5");
  EXPECT_EQ(score->text(), "Score: 0");
  for (auto* t : {cue, score, label}) EXPECT_EQ(t->fontSize(), 14);
  const auto pb = pause->contentBounds(), cb = cue->contentBounds(), sb = score->contentBounds(),
             lb = label->contentBounds(), ptb = point->contentBounds();
  EXPECT_NEAR(pb.x + pb.width / 2, W / 2, 1e-6);
  EXPECT_NEAR(pb.y, 4, 1e-6);
  EXPECT_NEAR(pb.width, 40, 1e-6);
  EXPECT_NEAR(pb.height, 42, 1e-6);
  EXPECT_NEAR(cb.x, 8, 1e-6);
  EXPECT_NEAR(sb.x + sb.width, W - 20, 1e-6);
  EXPECT_NEAR(cb.y + cb.height / 2, pb.y + pb.height / 2, 1e-6);
  EXPECT_NEAR(sb.y + sb.height / 2, pb.y + pb.height / 2, 1e-6);
  EXPECT_NEAR(lb.x + lb.width, ptb.x - 24, 1e-6);
  // No clock in the arcade.
  EXPECT_FALSE(shown(&a.scene().clock()->text()));
  // A strike from the slider hides the controls until the balls rest.
  const auto* slider = a.scene().powerSlider();
  a.engine.queueTouch(engine::TouchPhase::Began, 0, slider->x(), slider->y());
  a.frames(1);
  a.engine.queueTouch(engine::TouchPhase::Ended, 0, a.scene().sliderLeft() + 0.3 * a.scene().sliderWidth(),
                      slider->y());
  a.frames(2);
  ASSERT_EQ(a.scene().userShots, 1);
  EXPECT_FALSE(shown(a.scene().controlGroup()));
  for (auto* o : {pause, static_cast<engine::DisplayObject*>(cue), static_cast<engine::DisplayObject*>(score),
                  static_cast<engine::DisplayObject*>(label)})
    EXPECT_TRUE(shown(o)) << o->id;
}

TEST(GameScene3, LevelBannerSlidesInWaitsAndLeavesPastTheRightEdge) {
  Arcade a(1, 12);
  const double W = a.app->g().W, H = a.app->g().H;
  auto* banner = dynamic_cast<engine::Text*>(findId(*a.scene().view(), "levelBanner"));
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->text(), "Level 12");
  EXPECT_EQ(banner->fontSize(), 30);
  EXPECT_NEAR(banner->alpha(), 0.8, 1e-6);
  EXPECT_NEAR(banner->y(), H / 2 - 60, 1e-6);
  EXPECT_LT(banner->x(), W / 2);
  a.frames(40);  // 600 ms in, plus the frames of the scene change
  EXPECT_NEAR(banner->x(), W / 2, 1e-6);
  a.frames(42);  // still waiting
  EXPECT_NEAR(banner->x(), W / 2, 1e-6);
  a.frames(30);  // on its way out, faster and faster
  EXPECT_GT(banner->x(), W / 2);
  a.frames(10);
  EXPECT_EQ(findId(*a.scene().view(), "levelBanner"), nullptr);
}

TEST(GameScene3, PenaltyTextFliesToTheCounterBeforeTheCueGoes) {
  Arcade a(1, 1);
  ASSERT_TRUE(a.strike({90, 0.3, 0}));
  auto* t = dynamic_cast<engine::Text*>(findId(*a.scene().view(), "penalty1"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text(), "-1 Cue");
  EXPECT_EQ(t->fontSize(), 18);
  const auto cb = a.scene().table().ball(0)->position;
  EXPECT_NEAR(t->x(), cb.x, 1e-6);
  EXPECT_NEAR(t->y(), cb.y - a.scene().geometry().ballSpan / 2, 1e-6);
  a.frames(47);  // 800 ms: it has not moved yet
  EXPECT_NEAR(t->x(), cb.x, 1e-6);
  EXPECT_NEAR(t->alpha(), 1, 1e-6);
  a.frames(12);  // half-way
  EXPECT_LT(t->x(), cb.x);
  EXPECT_GT(t->x(), 32);
  EXPECT_GT(t->alpha(), 0);
  EXPECT_LT(t->alpha(), 1);
  EXPECT_EQ(a.dump()["cueText"], "Cue x5");
  a.frames(14);
  EXPECT_EQ(findId(*a.scene().view(), "penalty1"), nullptr);
  EXPECT_EQ(a.dump()["cueText"], "Cue x4");
}

TEST(GameScene3, PotCheersAndPraisesTheShotLater) {
  Arcade a(1, 2);
  auto& audio = a.engine.audio();
  const auto& cat = a.app->catalogue();
  const auto& sol = solution(1, 2);
  // Strike until the first ball drops (the level has two).
  for (const auto& s : sol.strikes) {
    a.scene().setCueAngle(s.angle);
    a.app->g().xOffsetPercent = s.xOffset;
    (void)audio.drainPlayed();
    ASSERT_TRUE(a.scene().userStrike(s.power));
    int n = 0;
    while (a.scene().rules().potted() == 0 && !a.scene().touchIsAvailable && n++ < 3600) a.frames(1);
    if (a.scene().rules().potted() > 0) break;
  }
  ASSERT_EQ(a.scene().rules().potted(), 1);
  ASSERT_EQ(a.scene().rules().outcome(), game::arcade::Outcome::Playing);
  const nlohmann::json atPot = audio.drainPlayed();
  auto count = [](const nlohmann::json& played, const engine::audio::Sound* s) {
    return std::count(played.begin(), played.end(), s->name);
  };
  EXPECT_EQ(count(atPot, cat.potSFX), 1) << atPot;
  int cheers = 0;
  for (const auto* y : cat.yeahs2) cheers += static_cast<int>(count(atPot, y));
  EXPECT_EQ(cheers, 1) << atPot;
  EXPECT_EQ(count(atPot, cat.niceShotSFX), 0) << atPot;
  a.frames(34);  // 567 ms
  EXPECT_EQ(count(audio.drainPlayed(), cat.niceShotSFX), 0);
  a.frames(4);
  EXPECT_EQ(count(audio.drainPlayed(), cat.niceShotSFX), 1);
}

}  // namespace

// The first strike the table simulation finds that drops the cue ball on a
// fresh level 1-1 without ending the level.
game::arcade::Strike firstScratch() {
  for (double angle = 0; angle < 360; angle += 2.5)
    for (const double power : {1.0, 0.7}) {
      game::table::Table t(game::arcade::solutionGeometry());
      t.setUp(game::table::TableSetup::arcade(game::arcade::levelEntry(1, 1)));
      game::arcade::ArcadeLevel rules(static_cast<int>(game::arcade::levelEntry(1, 1).balls.size()));
      const game::arcade::Strike s{angle, power, 0};
      const auto r = game::arcade::playShot(t, rules, s);
      if (r.scratched && rules.outcome() == game::arcade::Outcome::Playing) return s;
    }
  throw std::runtime_error("no strike on level 1-1 drops the cue ball");
}

TEST(GameScene3, AScratchGivesBallInHandAndPlacingItGivesTheCueBack) {
  Arcade a(1, 1);
  ASSERT_TRUE(a.strike(firstScratch()));
  ASSERT_EQ(a.scene().rules().outcome(), game::arcade::Outcome::Playing);
  auto& sc = a.scene();
  nlohmann::json d = a.dump();
  EXPECT_TRUE(d["isFindingPlace"]) << d.dump();
  EXPECT_TRUE(shown(sc.freeBallMarker()));
  EXPECT_TRUE(shown(sc.placeGroup()));
  EXPECT_FALSE(sc.controlGroup()->isVisible()) << "the cue waits for the placement";
  // The cue ball stands at its start spot, ready to be moved and placed.
  const auto start = sc.geometry().cueStart;
  EXPECT_NEAR(sc.table().ball(0)->position.x, start.x, 1e-3);
  EXPECT_NEAR(sc.table().ball(0)->position.y, start.y, 1e-3);
  a.frames(30);
  EXPECT_TRUE(a.dump()["isFindingPlace"]) << "ball in hand lasts until it is placed";
  sc.moveCueBall(-20, 0);
  EXPECT_LT(sc.table().ball(0)->position.x, start.x - 10);
  ASSERT_TRUE(sc.confirmPlacement());
  d = a.dump();
  EXPECT_FALSE(d["isFindingPlace"]);
  EXPECT_TRUE(sc.controlGroup()->isVisible());
  EXPECT_FALSE(shown(sc.freeBallMarker()));
  EXPECT_LT(sc.table().ball(0)->position.x, start.x - 10) << "placed where it was moved to";
}
