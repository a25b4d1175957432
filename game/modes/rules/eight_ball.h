#pragma once

#include <array>
#include <vector>

#include "game/modes/rules/events.h"
#include "game/modes/rules/random.h"
#include "game/modes/rules/shot_record.h"

// Eight-ball against the bot: who owns which group, what a pocketed ball does,
// what is a foul and what the end of a shot hands to the scene.
//
// A scene drives it like this:
//   start of frame          state = startEightBallFrame();
//   each strike             onStrike(state)           (before the force is applied)
//   cue ball meets ball n   onCueBallHit(state, n)    (not while it is being placed)
//   cue ball meets pocket   onCueBallPocketed(state)  (the fade and foul sound stay the scene's)
//   ball n meets pocket p   run onBallPocketed(state, n, p, speed, rng)
//   table at rest           run endOfShot(state)
// and hands every returned event to its view in order. After a FrameOver
// (state.frameOver) every later event is ignored and returns nothing.

namespace game::rules {

enum class Group { None, Solid, Stripe };

// "solid" or "stripe"; "none" for an open table.
const char* groupName(Group g);
// Solid for 1–7, Stripe for 9–15, None for the black ball and anything else.
Group groupOf(int ball);

struct EightBallState {
  ShotRecord shot;
  Group userGroup = Group::None;  // set together with botGroup
  Group botGroup = Group::None;
  int userPotted = 0;  // balls of the user's group down, whoever pocketed them
  int botPotted = 0;
  bool groupJustSet = false;  // the groups were given out during this shot
  int userShots = 0;
  bool frameOver = false;  // WinFrame or LoseFrame has been returned
  bool userWon = false;
  std::array<bool, 16> sunk{};  // by ball number: already taken off the table

  Group groupOf(Player p) const { return p == Player::User ? userGroup : botGroup; }
  int pottedOf(Player p) const { return p == Player::User ? userPotted : botPotted; }
};

EightBallState startEightBallFrame();

// The shooter strikes: counts the user's strikes.
void onStrike(EightBallState& s);
// The cue ball touched object ball `ball`: appended to the shooter's hit list.
void onCueBallHit(EightBallState& s, int ball);
// The cue ball went into a pocket: a foul; the respot follows at the end of the shot.
void onCueBallPocketed(EightBallState& s);
// Object ball `ball` touched pocket `pocket` (1–6) at `entrySpeed` units per
// second. A solid or stripe already sunk is ignored. The black ball ends the frame.
GameEvents onBallPocketed(EightBallState& s, int ball, int pocket, double entrySpeed, Random& rng);

// Whether the finished shot is a foul by its first contact (an empty list is wrong).
bool isWrongFirstHit(const EightBallState& s);

// The table has come to rest: decides the foul and the turn.
GameEvents endOfShot(EightBallState& s);

// The balls whose halo shows at the start of the user's turn: none on an open
// table, else the user's group still on the table, else the black ball.
std::vector<int> haloBalls(const EightBallState& s);

// The bot's candidate balls, in the order it scores them: an open table gives
// 1–7 then 9–15, a group with fewer than 7 down its balls, 7 down the black.
// Only balls still on the table.
std::vector<int> botCandidates(const EightBallState& s);
// The same list for either side, by that side's group and count; lets the
// bot's logic play the user's side too (self-play).
std::vector<int> candidatesFor(const EightBallState& s, Player p);

}  // namespace game::rules
