/*
 * Turns players and ball numbers into the fixed names that the state JSON writes.
 */
#include "game/modes/rules/shot_record.h"

namespace game::rules {

const char* playerName(Player p) { return p == Player::User ? "user" : "bot"; }

const char* ballName(int ball) {
  if (ball == 8) return "eightBall";
  return ball >= 9 ? "stripe" : "solid";
}

}  // namespace game::rules
