/*
 * Compares the JSON text of both game states as whole strings, so key order, spelling and null
 * handling are all fixed. Snapshots are taken at the start and in the middle of a shot, so they
 * show fields before endOfShot settles them.
 */
#include <gtest/gtest.h>

#include "game/modes/rules/state_json.h"
#include "support.h"

namespace game::rules {
namespace {

TEST(StateJson, EightBallUsesTheGameNamesAndBallTypes) {
  EightBallState s = startEightBallFrame();
  EXPECT_EQ(toJson(s),
            "{\"currentPlayer\":\"user\",\"isFoul\":false,\"turnPasses\":true,\"userHits\":[],"
            "\"botHits\":[],\"userGroup\":null,\"botGroup\":null,\"userPotted\":0,\"botPotted\":0,"
            "\"groupJustSet\":false,\"userShots\":0,\"frameOver\":false}");
  testing::ScriptedRandom rng({0, 0});
  onStrike(s);
  onCueBallHit(s, 12);
  onCueBallHit(s, 8);
  onBallPocketed(s, 3, 2, 1, rng);
  onCueBallPocketed(s);
  // The pot of 3 gives the user the solids and keeps the turn, then the scratch sets isFoul;
  // turnPasses stays false because endOfShot has not run.
  EXPECT_EQ(toJson(s),
            "{\"currentPlayer\":\"user\",\"isFoul\":true,\"turnPasses\":false,"
            "\"userHits\":[\"stripe\",\"eightBall\"],\"botHits\":[],\"userGroup\":\"solid\","
            "\"botGroup\":\"stripe\",\"userPotted\":1,\"botPotted\":0,\"groupJustSet\":true,"
            "\"userShots\":1,\"frameOver\":false}");
}

TEST(StateJson, NineBallShowsTheTargetOnceSet) {
  NineBallState s = startNineBallFrame();
  EXPECT_NE(toJson(s).find("\"targetBall\":null,\"shotTarget\":null"), std::string::npos);
  // Ending the empty break sets the target to 1 and brings the bot to the table, so the next
  // contacts land in botHits, as ball numbers rather than types.
  endOfShot(s);
  onCueBallHit(s, 1);
  onCueBallHit(s, 4);
  EXPECT_EQ(toJson(s),
            "{\"currentPlayer\":\"bot\",\"isFoul\":false,\"turnPasses\":true,\"userHits\":[],"
            "\"botHits\":[1,4],\"targetBall\":1,\"shotTarget\":1,\"breakPot\":false,"
            "\"userPotted\":0,\"botPotted\":0,\"userShots\":0,\"frameOver\":false}");
}

}  // namespace
}  // namespace game::rules
