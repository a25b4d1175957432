#pragma once
// The frame's rule state as the opponent sees it: the one place that reads
// the modes' rule objects, so the search itself stays apart from them.

#include "game/modes/opponent/referee.h"
#include "game/modes/rules/eight_ball.h"
#include "game/modes/rules/nine_ball.h"

namespace game::opponent {

RulesView viewOf(const game::rules::EightBallState& s, game::rules::Player side);
RulesView viewOf(const game::rules::NineBallState& s, game::rules::Player side);

}  // namespace game::opponent
