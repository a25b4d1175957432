// gameScene and gameScene2 in-process: the user's shot, the bot's animated
// turn and its pause, fouls and ball in hand, the end of the frame with the
// saved counters, nine-ball's target arrow and first-hit foul. Positions are
// arranged on the real table where a case needs a certain pot; everything
// after the strike is the product's own physics and rules.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/display/group.h"
#include "game/screens/result_overlay.h"
#include "scene_fixture.h"

namespace {

using game::rules::Player;
using Eight = vb::BotGame<game::rules::EightBallState>;
using Nine = vb::BotGame<game::rules::NineBallState>;

// The cue ball at `cue`, ball `ball` on the straight line from it to pocket 4
// (bottom middle) so that a cue angle of −90 sends it straight in.
template <class G>
void lineUpDown(G& g, int ball, double cueY = 120, double ballY = 185) {
  const double x = g.pocket(4).x;
  g.table().placeCueBall({x, cueY});
  g.table().setBallPosition(ball, {x, ballY});
  g.frames(1);
}

template <class G>
bool restedFor(G& g, Player who) {
  return g.until(
      [&] { return g.scene().touchIsAvailable && g.rules().shot.currentPlayer == who && g.table().shotOver(); });
}

TEST(EightBallScene, SoftBreakPassesToTheBotWhoseCueAnimationPausesWithTheGame) {
  Eight g("gameScene");
  EXPECT_EQ(g.scene().overlayState, game::OverlayState::Normal);
  g.strike(0, 0.2);  // straight at the rack, softly: nothing goes down
  ASSERT_TRUE(g.until([&] { return g.rules().shot.currentPlayer == Player::Bot; })) << "turn never passed";
  EXPECT_EQ(g.scene().lastFoulText(), "");
  EXPECT_EQ(g.scene().botCueStep(), "turn");
  EXPECT_FALSE(g.scene().touchIsAvailable);
  EXPECT_FALSE(g.scene().controlGroup()->isVisible());
  EXPECT_EQ(g.scene().cueStick()->sequence(), "cue1");

  g.frames(30);  // half a second into the 2.1 s animation
  g.backKey();   // pauses: overlay up
  EXPECT_EQ(g.scene().overlayState, game::OverlayState::PauseScene);
  g.frames(600);  // ten seconds paused change nothing
  EXPECT_EQ(g.scene().botStrikes(), 0);
  EXPECT_EQ(g.scene().botCueStep(), "turn");
  g.backKey();  // closes the overlay and resumes
  EXPECT_EQ(g.scene().overlayState, game::OverlayState::Normal);
  g.frames(90);  // 2.0 s of animation run in all
  EXPECT_EQ(g.scene().botStrikes(), 0) << "struck before its 2.1 s";
  g.frames(12);  // 2.2 s
  EXPECT_EQ(g.scene().botStrikes(), 1);
  EXPECT_EQ(g.scene().botCueStep(), "");
  EXPECT_EQ(g.rules().userShots, 1) << "the bot's strikes are not the user's";
  // The bot's shot ends and the frame goes on, to someone's turn.
  EXPECT_TRUE(g.until([&] { return g.table().shotOver(); }));
}

TEST(EightBallScene, LeavingDuringTheBotsAnimationCancelsItAndTheNextFrameIsFresh) {
  Eight g("gameScene");
  g.strike(0, 0.2);
  ASSERT_TRUE(g.until([&] { return g.scene().botCueStep() == "turn"; }));
  g.engine.scenes().gotoScene("modeScene");
  g.frames(300);
  EXPECT_EQ(g.scene().botStrikes(), 0) << "the cancelled animation struck anyway";
  EXPECT_EQ(g.scene().botCueStep(), "");
  g.engine.scenes().gotoScene("gameScene");
  g.frames(200);
  EXPECT_EQ(g.rules().shot.currentPlayer, Player::User);
  EXPECT_EQ(g.rules().userShots, 0);
  EXPECT_EQ(g.scene().botStrikes(), 0);
  EXPECT_TRUE(g.scene().touchIsAvailable);
}

TEST(EightBallScene, ScratchIsAFoulAndTheBotPlacesTheCueBallItself) {
  Eight g("gameScene");
  const game::table::Point cb = g.table().ball(game::table::kCueBall)->position;
  const game::table::Point p5 = g.pocket(5);  // top right, nothing in between
  // The stick points away from the shot: aim at the mirror of the pocket.
  g.strike(game::getAngle(cb.x, cb.y, 2 * cb.x - p5.x, 2 * cb.y - p5.y), 0.6);
  ASSERT_TRUE(g.until([&] { return g.rules().shot.currentPlayer == Player::Bot; }));
  EXPECT_EQ(g.scene().lastFoulText(), "You fouled!");
  EXPECT_FALSE(g.table().isFindingPlace()) << "the bot's ball in hand is not the user's";
  const auto cue = g.table().ball(game::table::kCueBall);
  ASSERT_TRUE(cue);
  EXPECT_TRUE(cue->active);
  EXPECT_EQ(g.scene().botCueStep(), "turn");
  // The bot's spot is 3.5 ball spans behind one of its candidates, never the pocketed spot.
  const double span = g.table().geometry().ballSpan;
  bool behindABall = false;
  for (const auto& b : g.table().balls())
    if (b.index != 0 &&
        std::abs(std::hypot(b.position.x - cue->position.x, b.position.y - cue->position.y) - 3.5 * span) < 0.01)
      behindABall = true;
  const game::table::Point start = g.table().geometry().cueStart;
  EXPECT_TRUE(behindABall || (cue->position.x == start.x && cue->position.y == start.y));
}

TEST(EightBallScene, HardChoosesItsBallInHandSpotOnTheWorkerThenTurnsItsCue) {
  Eight g("gameScene");
  g.app->g().existData.botLevel = "hard";  // each frame reads the saved choice
  g.engine.scenes().gotoScene("menuScene");
  g.frames(2);
  g.engine.scenes().gotoScene("gameScene");
  g.frames(2);
  ASSERT_EQ(g.scene().botLevel(), "hard");
  const game::table::Point cb = g.table().ball(game::table::kCueBall)->position;
  const game::table::Point p5 = g.pocket(5);
  g.strike(game::getAngle(cb.x, cb.y, 2 * cb.x - p5.x, 2 * cb.y - p5.y), 0.6);
  ASSERT_TRUE(g.until([&] { return g.rules().shot.currentPlayer == Player::Bot; }));
  EXPECT_EQ(g.scene().lastFoulText(), "You fouled!");
  EXPECT_FALSE(g.table().isFindingPlace()) << "the bot's ball in hand is not the user's";
  EXPECT_EQ(g.scene().botCueStep(), "") << "the cue waits for the spot";
  // The spot comes from the worker a fixed 250 ms later, then the usual turn.
  int frames = 0;
  while (g.scene().botCueStep() != "turn" && frames < 120) {
    g.frames(1);
    ++frames;
  }
  EXPECT_GE(frames, 12);
  EXPECT_LE(frames, 18);
  const auto cue = g.table().ball(game::table::kCueBall);
  ASSERT_TRUE(cue);
  EXPECT_TRUE(cue->active);
  const auto& area = g.table().geometry().placement;
  EXPECT_TRUE(cue->position.x >= area.left && cue->position.x <= area.right && cue->position.y >= area.top &&
              cue->position.y <= area.bottom);
  for (const auto& b : g.table().balls())
    if (b.index != 0 && b.active)
      EXPECT_GE(std::hypot(b.position.x - cue->position.x, b.position.y - cue->position.y),
                g.table().geometry().ballSpan)
          << "on the " << b.index;
  const int before = g.scene().botStrikes();
  EXPECT_TRUE(g.until([&] { return g.scene().botStrikes() > before; }, 60 * 5)) << "the bot strikes from the spot";
}

TEST(EightBallScene, BlackOnTheBreakLosesWithZeroAccuracyAndCountsTheLoss) {
  Eight g("gameScene");
  lineUpDown(g, 8);
  g.strike(-90, 0.5);
  ASSERT_TRUE(g.until([&] { return g.scene().overlayState != game::OverlayState::Normal; }));
  EXPECT_EQ(g.scene().overlayState, game::OverlayState::LoseOverlay);
  EXPECT_FALSE(g.scene().isRunning);
  EXPECT_TRUE(g.rules().frameOver);
  EXPECT_EQ(g.app->g().existData.totalLose, 1);
  EXPECT_EQ(g.app->g().existData.totalWin, 0);
  g.frames(30);
  auto* ov = dynamic_cast<game::ResultOverlay*>(g.engine.scenes().scene("loseOverlay"));
  ASSERT_NE(ov, nullptr);
  ASSERT_GE(ov->lines().size(), 4u);
  EXPECT_EQ(ov->lines()[0], "Your Accuracy:  0.00%");
  EXPECT_EQ(ov->lines()[1], "Your Total Cue: 1");
  EXPECT_EQ(ov->lines()[3], "WINs/LOSEs: 0/1");
  // Saved on disk too.
  std::ifstream f(g.dir.path / "data" / "savedData.json");
  const auto saved = nlohmann::json::parse(f);
  EXPECT_EQ(saved["totalLose"], 1);
  // The back key from the lose overlay leads to the mode selection.
  g.backKey();
  g.frames(60);
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "modeScene");
}

TEST(EightBallScene, SevenSolidsThenTheBlackWinCountsTheWinAndTheThirdAnnouncesTheStick) {
  Eight g("gameScene");
  g.app->g().existData.totalWin = 2;
  for (int ball = 1; ball <= 8; ++ball) {
    lineUpDown(g, ball);
    g.strike(-90, 0.4);
    if (ball < 8) {
      ASSERT_TRUE(restedFor(g, Player::User)) << "ball " << ball;
      ASSERT_EQ(g.rules().userPotted, ball) << "ball " << ball << " missed";
      EXPECT_EQ(g.scene().boardIcons(Player::User).size(), static_cast<std::size_t>(ball));
    }
  }
  ASSERT_TRUE(g.until([&] { return g.scene().overlayState != game::OverlayState::Normal; }));
  EXPECT_EQ(g.scene().overlayState, game::OverlayState::WinOverlay);
  EXPECT_EQ(g.app->g().existData.totalWin, 3);
  EXPECT_TRUE(g.app->g().existData.achievementShow);
  EXPECT_EQ(g.app->g().achievementIndex, 1);
  g.frames(30);
  auto* ov = dynamic_cast<game::ResultOverlay*>(g.engine.scenes().scene("winOverlay"));
  ASSERT_NE(ov, nullptr);
  EXPECT_EQ(ov->lines()[0], "Your Accuracy: 100.00%");  // (7 + 1) × 100 / 8
  EXPECT_EQ(ov->lines()[1], "Total Cue: 8");
  // The next frame announces the new stick, once.
  g.backKey();
  g.frames(60);
  g.engine.scenes().gotoScene("gameScene");
  g.frames(60);
  nlohmann::json d;
  g.scene().dumpState(d);
  EXPECT_EQ(d["achievementBanner"]["text"], "Congratulation! New stick is unlocked! Equip it in the STORE!");
  EXPECT_FALSE(g.app->g().existData.achievementShow);
  EXPECT_EQ(g.rules().userPotted, 0) << "a fresh frame";
  EXPECT_TRUE(g.scene().boardIcons(Player::User).empty());
}

// The result overlay fades the music out; its back-key exit must bring the
// menu music back as the overlay's own button does, and only with sound on.
TEST(EightBallScene, BackKeyFromTheResultOverlayRestartsTheMenuMusicWhenSoundIsOn) {
  for (const bool soundOn : {true, false}) {
    SCOPED_TRACE(soundOn ? "sound on" : "sound off");
    Eight g("gameScene");
    g.app->g().existData.isSoundOn = soundOn;
    lineUpDown(g, 8);  // the black on the break: a lost frame
    g.strike(-90, 0.4);
    ASSERT_TRUE(g.until([&] { return g.scene().overlayState == game::OverlayState::LoseOverlay; }));
    g.frames(60);
    auto& audio = g.engine.audio();
    ASSERT_FALSE(audio.isPlaying(game::MUSIC_CHANNEL)) << "the overlay faded it out";
    g.backKey();
    g.frames(60);
    EXPECT_EQ(g.engine.scenes().currentSceneName(), "modeScene");
    EXPECT_EQ(audio.isPlaying(game::MUSIC_CHANNEL), soundOn);
  }
}

// The banner's text object, found on the stage.
engine::DisplayObject* bannerText(engine::DisplayObject& o) {
  if (o.id == "achievementText") return &o;
  if (!o.isGroup()) return nullptr;
  auto& grp = static_cast<engine::Group&>(o);
  for (int i = 0; i < grp.numChildren(); ++i)
    if (auto* hit = bannerText(*grp.child(i))) return hit;
  return nullptr;
}

// Parked above the content area the banner would still be seen on a screen
// taller than that area; it shows only while it announces.
TEST(EightBallScene, AchievementBannerShowsOnlyWhileItAnnounces) {
  Eight g("gameScene");
  auto* text = bannerText(g.engine.stage().root());
  ASSERT_NE(text, nullptr);
  g.frames(60);
  EXPECT_FALSE(text->isEffectivelyVisible()) << "no achievement, no banner";
  g.app->g().existData.achievementShow = true;
  g.app->g().achievementIndex = 2;
  g.engine.scenes().gotoScene("modeScene");
  g.frames(60);
  g.engine.scenes().gotoScene("gameScene");
  g.frames(60);
  EXPECT_TRUE(text->isEffectivelyVisible());
  const auto b = text->contentBounds();
  EXPECT_GE(b.y, -4.0) << "slid in";
  g.frames(60 * 6);
  EXPECT_FALSE(text->isEffectivelyVisible()) << "gone again after its 5 s";
}

TEST(NineBallScene, ArrowFollowsTheLowestBallAndAWrongFirstHitIsAFoul) {
  Nine g("gameScene2");
  lineUpDown(g, 1);  // the break pots ball 1: the user goes on, target 2
  g.strike(-90, 0.4);
  ASSERT_TRUE(restedFor(g, Player::User));
  EXPECT_EQ(g.rules().targetBall, 2);
  nlohmann::json d;
  g.scene().dumpState(d);
  ASSERT_TRUE(d["targetArrow"]["visible"].get<bool>());
  EXPECT_NEAR(d["targetArrow"]["x"].get<double>(), g.table().ball(2)->position.x + 10, 1e-6);

  // Ball 3 first, softly, while 2 is the target: a foul, the bot has the ball in hand.
  g.table().placeCueBall({260, 120});
  g.table().setBallPosition(3, {300, 120});  // towards the right cushion, between pockets
  g.frames(1);
  g.strike(180, 0.15);
  ASSERT_TRUE(g.until([&] { return g.rules().shot.currentPlayer == Player::Bot; }));
  EXPECT_EQ(g.scene().lastFoulText(), "You fouled!");
  EXPECT_FALSE(g.table().ball(3)->hasTouched) << "ball 3 should not have gone down";
  EXPECT_EQ(g.scene().botCueStep(), "turn");
}

// The bot's foul is shown as the bot's: once it has aimed at the target, the
// target and another ball change places, so its first contact is wrong.
TEST(NineBallScene, TheBotsWrongFirstHitIsTheBotsFoulAndGivesTheUserTheBall) {
  Nine g("gameScene2");
  lineUpDown(g, 1);  // the break pots ball 1: the user goes on, target 2
  g.strike(-90, 0.4);
  ASSERT_TRUE(restedFor(g, Player::User));
  g.table().placeCueBall({260, 120});
  g.table().setBallPosition(2, {300, 120});  // the target first, softly: no foul, no pot
  g.frames(1);
  g.strike(180, 0.15);
  ASSERT_TRUE(g.until([&] { return g.scene().botCueStep() == "turn"; }));
  ASSERT_EQ(g.scene().lastFoulText(), "");
  ASSERT_EQ(g.rules().targetBall, 2);

  const game::table::Point p2 = g.table().ball(2)->position, p3 = g.table().ball(3)->position;
  g.table().setBallPosition(2, p3);
  g.table().setBallPosition(3, p2);
  ASSERT_TRUE(restedFor(g, Player::User));
  EXPECT_EQ(g.scene().lastFoulText(), "Bot fouled!");
  EXPECT_TRUE(g.table().isFindingPlace()) << "the user has the ball in hand";
  EXPECT_FALSE(g.scene().controlGroup()->isVisible()) << "the shot controls wait for the placement";
}

TEST(NineBallScene, TheNineDecidesTheFrame) {
  struct Case {
    const char* name;
    bool potOneFirst;  // ball 1 down on the break, so the target is 2 when the nine drops
    game::OverlayState overlay;
    int wins, losses;
  };
  for (const Case& c : {Case{"nine on the break wins", false, game::OverlayState::WinOverlay, 1, 0},
                        Case{"nine before its turn loses", true, game::OverlayState::LoseOverlay, 0, 1}}) {
    SCOPED_TRACE(c.name);
    Nine g("gameScene2");
    if (c.potOneFirst) {
      lineUpDown(g, 1);
      g.strike(-90, 0.4);
      ASSERT_TRUE(restedFor(g, Player::User));
      ASSERT_EQ(g.rules().targetBall, 2);
    }
    lineUpDown(g, 9);
    g.strike(-90, 0.4);
    ASSERT_TRUE(g.until([&] { return g.scene().overlayState != game::OverlayState::Normal; }));
    EXPECT_EQ(g.scene().overlayState, c.overlay);
    EXPECT_EQ(g.app->g().existData.totalWin, c.wins);
    EXPECT_EQ(g.app->g().existData.totalLose, c.losses);
    // The deciding nine goes on the shooter's board after the frame's end.
    const std::vector<int>& board = g.scene().boardIcons(Player::User);
    ASSERT_FALSE(board.empty());
    EXPECT_EQ(board.back(), 9);
    // Nothing of the shot runs on after the frame ended inside the listener.
    const std::string hash = [&] {
      nlohmann::json d;
      g.scene().dumpState(d);
      return d["stateHash"].get<std::string>();
    }();
    g.frames(120);
    nlohmann::json d;
    g.scene().dumpState(d);
    EXPECT_EQ(d["stateHash"], hash) << "the table moved after the end of the frame";
    EXPECT_EQ(d["rules"]["frameOver"], true);
  }
}

}  // namespace
