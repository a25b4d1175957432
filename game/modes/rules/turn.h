#pragma once

#include <optional>
#include <vector>

#include "game/modes/rules/effect.h"
#include "game/modes/rules/random.h"
#include "game/modes/rules/shot_record.h"

// What both modes share: at a shot's end the foul check, the respot, the cue
// reset and passing or keeping the turn; during it the cheers of a legal pot
// and the frame's result.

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

// A legal pot's cheers: praise, a cheer and applause for the user, a cheer
// for the bot. Draws from `rng` in that order.
void appendPotCheers(Effects& out, Player shooter, Random& rng);

// The frame's end: WinFrame or LoseFrame with the user's accuracy and strikes.
Effect frameResult(bool userWins, int userPotted, int userShots);

}  // namespace rules
