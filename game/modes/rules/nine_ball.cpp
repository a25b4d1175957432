/*
 * Plays a frame around targetBall, which is 0 during the break and afterwards the lowest ball
 * left. onBallPocketed moves it on as soon as the target drops, while shotTarget keeps the value
 * the shot began with for the first-contact check. endOfShot takes its verdict and candidate lists
 * from the old state, settles the shot, then sets the target and clears breakPot for the next one.
 */
#include "game/modes/rules/nine_ball.h"

#include "game/modes/rules/turn.h"

namespace game::rules {

namespace {

constexpr int kNine = 9;
constexpr double kFlashSpeed = 18;

}  // namespace

int NineBallState::lowestOnTable() const {
  for (int b = 1; b <= kNine; ++b) {
    if (!sunk[b]) return b;
  }
  return 0;
}

NineBallState startNineBallFrame() { return NineBallState{}; }

void onStrike(NineBallState& s) {
  if (s.frameOver) return;
  if (s.shot.currentPlayer == Player::User) ++s.userShots;
}

void onCueBallHit(NineBallState& s, int ball) {
  if (s.frameOver) return;
  s.shot.hitsOf(s.shot.currentPlayer).push_back(ball);
}

void onCueBallPocketed(NineBallState& s) {
  if (s.frameOver) return;
  s.shot.foul(FoulKind::CueBallPocketed);
}

GameEvents onBallPocketed(NineBallState& s, int ball, int pocket, double entrySpeed, Random& rng) {
  if (s.frameOver || ball < 1 || ball > kNine || s.sunk[ball]) return {};
  s.sunk[ball] = true;
  const Player shooter = s.shot.currentPlayer;
  GameEvents out{BallSunk{ball, true}};
  auto addPotted = [&] {
    out.push_back(BallPotted{shooter, ball});
    if (shooter == Player::User)
      ++s.userPotted;
    else
      ++s.botPotted;
  };

  if (ball == kNine) {
    // On the break or as the target the shooter wins; early, the shooter loses.
    const bool shooterWins = s.targetBall == 0 || s.targetBall == kNine;
    // The comparison turns the result round for the bot: a bot sinking the nine early gives false
    // == false, so the user wins.
    const bool userWins = (shooter == Player::User) == shooterWins;
    s.frameOver = true;
    s.userWon = userWins;
    out.push_back(frameResult(userWins, s.userPotted, s.userShots));
    addPotted();
    return out;
  }

  if (s.targetBall == 0) {
    s.shot.turnPasses = false;
    // Keeps this pot from counting as a wrong ball below and switches off the first-contact check
    // for the shot.
    s.breakPot = true;
  }
  if (ball == s.targetBall) {
    appendPotCheers(out, shooter, rng);
    s.shot.turnPasses = false;
    // This ball is already marked sunk, so the search passes it: with 1 and 2 down, sinking target
    // 3 makes the target 4, and a 4 that drops later in the same shot is legal.
    if (s.targetBall < kNine) s.targetBall = s.lowestOnTable();
    if (entrySpeed > kFlashSpeed) out.push_back(PocketFlash{pocket});
  } else if (!s.breakPot) {
    s.shot.foul(FoulKind::WrongBall);
  }
  addPotted();
  return out;
}

bool isWrongFirstHit(const NineBallState& s) {
  // Until a ball has gone down in the frame any first contact is accepted.
  if (s.userPotted + s.botPotted == 0 || s.breakPot) return false;
  const std::vector<int>& hits = s.shot.hitsOf(s.shot.currentPlayer);
  // Compares with shotTarget because targetBall may have moved on: after hitting and sinking
  // target 3, targetBall is 4 but the first hit is still 3.
  return hits.empty() || hits.front() != s.shotTarget;
}

GameEvents endOfShot(NineBallState& s) {
  if (s.frameOver) return {};
  // Candidates are taken now, before the target is set after a break: a bot
  // placing after a foul on the break may use every ball left.
  TurnHandover h;
  h.wrongFirstHit = isWrongFirstHit(s);
  h.botPlaceCandidates = botPlaceCandidates(s);
  h.botShootCandidates = botCandidates(s);
  GameEvents out = settleShot(s.shot, h);
  if (s.targetBall == 0) {
    s.targetBall = s.lowestOnTable();
    s.shotTarget = s.targetBall;
  }
  s.breakPot = false;
  if (s.shot.currentPlayer == Player::User) out.push_back(TargetBall{s.targetBall});
  s.shotTarget = s.targetBall;
  return out;
}

std::vector<int> botCandidates(const NineBallState& s) {
  // During the break turn targetBall is 0, so after 1 and 4 drop this gives 2, while
  // botPlaceCandidates gives 2, 3 and 5 to 9.
  const int target = s.targetBall != 0 && !s.sunk[s.targetBall] ? s.targetBall : s.lowestOnTable();
  if (target == 0) return {};
  return {target};
}

std::vector<int> botPlaceCandidates(const NineBallState& s) {
  if (s.targetBall != 0) return botCandidates(s);
  std::vector<int> v;
  for (int b = 1; b <= kNine; ++b) {
    if (!s.sunk[b]) v.push_back(b);
  }
  return v;
}

}  // namespace game::rules
