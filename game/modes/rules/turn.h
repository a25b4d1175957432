#pragma once

#include <optional>
#include <vector>

#include "game/modes/rules/events.h"
#include "game/modes/rules/random.h"
#include "game/modes/rules/shot_record.h"

// What both modes share: at a shot's end the foul check and passing or
// keeping the turn; during it the cheers of a legal pot and the frame's result.

namespace game::rules {

// What the mode supplies for the hand-over. Lists are taken before the mode
// changes its own state at the end of the shot.
struct TurnHandover {
  bool wrongFirstHit = false;             // the mode's own first-hit test
  std::optional<std::vector<int>> halos;  // the user's halo balls; none in modes without halos
  std::vector<int> botPlaceCandidates;    // balls a bot with the ball in hand may play
  std::vector<int> botShootCandidates;
};

// Runs the shared steps on `shot` and returns their events, in order:
// ShotOver, Foul (when it was one), TurnPasses or TurnKept, Halos for the
// user's turn, BallInHand after a foul, BotToShoot for the bot's turn.
// Leaves isFoul false, no foul kind and the hit lists empty.
GameEvents settleShot(ShotRecord& shot, const TurnHandover& h);

// A legal pot's cheers: praise, a cheer and applause for the user, a cheer
// for the bot. Draws from `rng` in that order.
void appendPotCheers(GameEvents& out, Player shooter, Random& rng);

// The frame's end with the user's numbers as they stand.
FrameOver frameResult(bool userWins, int userPotted, int userShots);

}  // namespace game::rules
