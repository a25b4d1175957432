#pragma once

#include <optional>
#include <vector>

#include "game/modes/rules/effect.h"
#include "game/modes/rules/shot_record.h"

// The part of a shot's end that both modes share: the foul check, the
// respot, the cue reset and passing or keeping the turn.

namespace rules {

// What the mode supplies for the hand-over. Lists are taken before the mode
// changes its own state at the end of the shot.
struct TurnHandover {
  bool wrongFirstHit = false;              // the mode's own first-hit test
  std::optional<std::vector<int>> halos;   // the user's halo balls; none in modes without halos
  std::vector<int> botPlaceCandidates;     // balls a bot with the ball in hand may play
  std::vector<int> botShootCandidates;
};

// Runs the shared steps on `shot` and returns their effects, in order.
// Leaves isFoul false and the hit lists empty.
Effects settleShot(ShotRecord& shot, const TurnHandover& h);

}  // namespace rules
