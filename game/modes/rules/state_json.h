#pragma once

#include <string>

#include "game/modes/rules/eight_ball.h"
#include "game/modes/rules/nine_ball.h"

// The rule state as one JSON object under the game's own field names, for the
// scene's part of the automation dump. Eight-ball hit lists hold ball types
// ("solid", "stripe", "eightBall"), nine-ball ones ball numbers; an open table
// and a target not yet set are null.

namespace game::rules {

std::string toJson(const EightBallState& s);
std::string toJson(const NineBallState& s);

}  // namespace game::rules
