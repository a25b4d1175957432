#include "game/modes/rules/eight_ball.h"

#include "game/modes/rules/accuracy.h"
#include "game/modes/rules/turn.h"

namespace rules {

namespace {

constexpr int kBlack = 8;
constexpr int kGroupSize = 7;
// Entry speeds above these get the pocket flash; a user's stripe needs less.
constexpr double kFlashSpeed = 18;
constexpr double kUserStripeFlashSpeed = 15;

Effects endFrame(EightBallState& s, bool userWins) {
  s.frameOver = true;
  s.userWon = userWins;
  const std::string acc = frameAccuracy(userWins, s.userPotted, s.userShots);
  return {userWins ? fx::winFrame(acc, s.userShots) : fx::loseFrame(acc, s.userShots)};
}

void appendCheers(Effects& out, Player shooter, Random& rng) {
  if (shooter == Player::User) {
    out.push_back(fx::showPraise(kPraiseWords[rng.below(4)]));
    out.push_back(fx::playCheer(Player::User, 1 + rng.below(kUserCheers), kCheerDelayMs));
    out.push_back(fx::playSound(kApplauseSound, kApplauseDelayMs));
  } else {
    out.push_back(fx::playCheer(Player::Bot, 1 + rng.below(kBotCheers), kCheerDelayMs));
  }
}

std::vector<int> groupBalls(Group g) {
  std::vector<int> v;
  const int first = g == Group::Solid ? 1 : 9;
  for (int b = first; b < first + kGroupSize; ++b) v.push_back(b);
  return v;
}

}  // namespace

const char* groupName(Group g) {
  switch (g) {
    case Group::Solid: return "solid";
    case Group::Stripe: return "stripe";
    case Group::None: break;
  }
  return "none";
}

Group groupOf(int ball) {
  if (ball >= 1 && ball <= 7) return Group::Solid;
  if (ball >= 9 && ball <= 15) return Group::Stripe;
  return Group::None;
}

EightBallState startEightBallFrame() { return EightBallState{}; }

void onStrike(EightBallState& s) {
  if (s.frameOver) return;
  if (s.shot.currentPlayer == Player::User) ++s.userShots;
}

void onCueBallHit(EightBallState& s, int ball) {
  if (s.frameOver) return;
  s.shot.hitsOf(s.shot.currentPlayer).push_back(ball);
}

void onCueBallPocketed(EightBallState& s) {
  if (s.frameOver) return;
  s.shot.isFoul = true;
}

Effects onBallPocketed(EightBallState& s, int ball, int pocket, double entrySpeed, Random& rng) {
  if (s.frameOver || ball < 1 || ball > 15) return {};
  const Player shooter = s.shot.currentPlayer;

  if (ball == kBlack) {
    // Decides the frame whatever else happened in the shot; no pot sound.
    s.sunk[kBlack] = true;
    Effects out{fx::sinkBall(kBlack, false)};
    const bool shooterCleared = s.pottedOf(shooter) == kGroupSize;
    const bool userWins = shooter == Player::User ? shooterCleared : !shooterCleared;
    Effects end = endFrame(s, userWins);
    out.insert(out.end(), end.begin(), end.end());
    return out;
  }

  if (s.sunk[ball]) return {};  // a second touch of the pocket sensor
  s.sunk[ball] = true;
  Effects out{fx::sinkBall(ball, true)};

  const Group x = groupOf(ball);
  const Group y = x == Group::Solid ? Group::Stripe : Group::Solid;
  if (s.groupOf(shooter) == Group::None) {
    // Open table: the first ball down gives out the groups.
    if (shooter == Player::User) {
      s.userGroup = x;
      s.botGroup = y;
    } else {
      s.botGroup = x;
      s.userGroup = y;
    }
    s.shot.turnPasses = false;
    s.groupJustSet = true;
  }

  if (x == s.groupOf(shooter)) {
    out.push_back(fx::addPotted(shooter, ball));
    if (shooter == Player::User) ++s.userPotted; else ++s.botPotted;
    s.shot.turnPasses = false;
    appendCheers(out, shooter, rng);
    const bool userStripe = shooter == Player::User && x == Group::Stripe;
    if (entrySpeed > (userStripe ? kUserStripeFlashSpeed : kFlashSpeed)) {
      out.push_back(fx::flash(pocket));
    }
  } else {
    // The opponent's ball: it counts for them, shows on no board, and is a foul.
    if (shooter == Player::User) ++s.botPotted; else ++s.userPotted;
    s.shot.isFoul = true;
  }
  return out;
}

bool isWrongFirstHit(const EightBallState& s) {
  const Player shooter = s.shot.currentPlayer;
  const Group own = s.groupOf(shooter);
  if (s.groupJustSet || own == Group::None || s.pottedOf(shooter) == kGroupSize) return false;
  const std::vector<int>& hits = s.shot.hitsOf(shooter);
  return hits.empty() || groupOf(hits.front()) != own;
}

Effects endOfShot(EightBallState& s) {
  if (s.frameOver) return {};
  TurnHandover h;
  h.wrongFirstHit = isWrongFirstHit(s);
  h.halos = haloBalls(s);
  h.botPlaceCandidates = botCandidates(s);
  h.botShootCandidates = h.botPlaceCandidates;
  Effects out = settleShot(s.shot, h);
  s.groupJustSet = false;
  return out;
}

std::vector<int> haloBalls(const EightBallState& s) {
  if (s.userGroup == Group::None) return {};
  std::vector<int> v;
  for (int b : groupBalls(s.userGroup)) {
    if (!s.sunk[b]) v.push_back(b);
  }
  if (v.empty() && !s.sunk[kBlack]) v.push_back(kBlack);
  return v;
}

std::vector<int> botCandidates(const EightBallState& s) { return candidatesFor(s, Player::Bot); }

std::vector<int> candidatesFor(const EightBallState& s, Player p) {
  std::vector<int> order;
  if (s.groupOf(p) == Group::None) {
    order = groupBalls(Group::Solid);
    const std::vector<int> stripes = groupBalls(Group::Stripe);
    order.insert(order.end(), stripes.begin(), stripes.end());
  } else if (s.pottedOf(p) >= kGroupSize) {
    order = {kBlack};
  } else {
    order = groupBalls(s.groupOf(p));
  }
  std::vector<int> v;
  for (int b : order) {
    if (!s.sunk[b]) v.push_back(b);
  }
  return v;
}

}  // namespace rules
