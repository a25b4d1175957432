/*
 * Translates each mode's rule state into the one RulesView the search reads, setting only the
 * fields that mode uses.
 */
#include "game/modes/opponent/from_rules.h"

namespace game::opponent {

namespace {

Group fromRules(game::rules::Group g) {
  switch (g) {
    case game::rules::Group::Solid:
      return Group::Solid;
    case game::rules::Group::Stripe:
      return Group::Stripe;
    case game::rules::Group::None:
      break;
  }
  return Group::None;
}

}  // namespace

RulesView viewOf(const game::rules::EightBallState& s, game::rules::Player side) {
  RulesView v;
  v.game = Game::EightBall;
  v.group = fromRules(s.groupOf(side));
  // Relative to side: for the bot, ownDown is the bot's count and otherDown the user's.
  v.ownDown = s.pottedOf(side);
  v.otherDown = s.pottedOf(game::rules::opponent(side));
  return v;
}

// The side is ignored, as both players share one target.
RulesView viewOf(const game::rules::NineBallState& s, game::rules::Player) {
  RulesView v;
  v.game = Game::NineBall;
  v.target = s.targetBall;
  v.anyDown = s.userPotted + s.botPotted > 0;
  return v;
}

}  // namespace game::opponent
