// A frame against the bot on the Pro table, played to its end: the user's
// side plays the bot's own choices through the scene's strike, as a script
// would, and the bot plays its turns with its animation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "game/modes/bot_driver/bot_turn.h"
#include "game/modes/rules/nine_ball.h"
#include "scene_fixture.h"

namespace {

using Nine = vb::BotGame<game::rules::NineBallState>;
using game::rules::Player;

TEST(ProTableFrame, NineBallAgainstTheBotPlaysToItsEndOnTheChosenTable) {
  Nine g("gameScene2");
  g.app->g().existData.tablePhysics = "pro";
  g.app->g().existData.botLevel = "hard";
  g.engine.scenes().gotoScene("modeScene");
  g.frames(60);
  g.engine.scenes().gotoScene("gameScene2");
  g.frames(60);
  auto& scene = g.scene();
  ASSERT_EQ(scene.table().kind(), game::table::TableKind::Pro);
  EXPECT_EQ(scene.botLevel(), "hard");
  nlohmann::json shown;
  scene.dumpState(shown);
  EXPECT_EQ(shown["botLevelLabel"], "Hard") << "the board shows the level beside the bot's name";
  EXPECT_EQ(shown["labels"]["bot"], "Bot");
  EXPECT_EQ(shown["tablePhysics"], "pro");

  int userShots = 0, botShots = 0;
  const auto over = [&] {
    return scene.overlayState == game::OverlayState::WinOverlay ||
           scene.overlayState == game::OverlayState::LoseOverlay;
  };
  for (int frame = 0; frame < 60 * 60 * 30 && !over(); ++frame) {
    const bool usersTurn = g.rules().shot.currentPlayer == Player::User && scene.touchIsAvailable && scene.isRunning;
    if (usersTurn && scene.table().isFindingPlace()) {
      // The ball in hand goes down where it stands, or a little lower until it may.
      if (!scene.confirmPlacement()) scene.moveCueBall(0, 1);
    } else if (usersTurn && scene.controlGroup()->isVisible()) {
      const auto plan = modes::planBotTurn(scene.table(), game::rules::botCandidates(g.rules()));
      const game::table::StrikeOutcome out = scene.strikeCue(
          {.cueAngle = plan.shot.cueRotation, .power = std::min(1.0, plan.shot.force / game::MAX_FORCE)});
      ASSERT_TRUE(out.struck) << out.error;
      ++userShots;
    }
    botShots = scene.botStrikes();
    g.frames(1);
  }
  ASSERT_TRUE(over()) << "no end after " << userShots << " user and " << botShots << " bot shots";
  EXPECT_GT(userShots, 0);
  std::printf("pro nine-ball frame: %d user shots, %d bot shots, %s\n", userShots, botShots,
              scene.overlayState == game::OverlayState::WinOverlay ? "user won" : "bot won");
  EXPECT_EQ(scene.table().stalledShots(), 0);
  for (const game::table::BallState& b : scene.table().balls()) {
    if (!b.active || b.hasTouched) continue;  // a sunk ball lies in its pocket
    const auto& l = scene.geometry().placement;
    EXPECT_TRUE(b.position.x >= l.left - 1 && b.position.x <= l.right + 1 && b.position.y >= l.top - 1 &&
                b.position.y <= l.bottom + 1)
        << "ball " << b.index << " off the cloth";
  }
}

}  // namespace
