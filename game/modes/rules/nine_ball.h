#pragma once

#include <array>
#include <vector>

#include "game/modes/rules/events.h"
#include "game/modes/rules/random.h"
#include "game/modes/rules/shot_record.h"

// Nine-ball against the bot: the lowest ball on the table must be hit first,
// the nine decides the frame, a pot on the break is never a foul.
//
// Driven exactly like eight-ball (see eight_ball.h): startNineBallFrame, then
// onStrike, onCueBallHit, onCueBallPocketed, onBallPocketed and endOfShot,
// handing the returned events to the view in order. Hit lists hold ball numbers.

namespace game::rules {

struct NineBallState {
  ShotRecord shot;
  int targetBall = 0;     // 0 during the break, then the lowest ball not yet pocketed
  int shotTarget = 0;     // targetBall as it was when the current shot began
  bool breakPot = false;  // a ball went down while targetBall was still 0
  int userPotted = 0;     // any ball that player pocketed, legal or not
  int botPotted = 0;
  int userShots = 0;
  bool frameOver = false;
  bool userWon = false;
  std::array<bool, 10> sunk{};  // by ball number 1–9

  // Lowest-numbered ball not yet pocketed; 0 when none is left.
  int lowestOnTable() const;
};

NineBallState startNineBallFrame();

void onStrike(NineBallState& s);
void onCueBallHit(NineBallState& s, int ball);
void onCueBallPocketed(NineBallState& s);
// Ball `ball` (1–9) touched pocket `pocket` at `entrySpeed` units per second.
// A ball already sunk is ignored. The nine ends the frame: the deciding pot is
// counted after the accuracy is taken.
GameEvents onBallPocketed(NineBallState& s, int ball, int pocket, double entrySpeed, Random& rng);

bool isWrongFirstHit(const NineBallState& s);

// The table has come to rest. At the start of each user turn the events end
// with TargetBall, the ball to hit first.
GameEvents endOfShot(NineBallState& s);

// The bot aims at the target only; during the break turn at the lowest ball left.
std::vector<int> botCandidates(const NineBallState& s);
// The bot's ball in hand: the target only, or every ball left while no target is set.
std::vector<int> botPlaceCandidates(const NineBallState& s);

}  // namespace game::rules
