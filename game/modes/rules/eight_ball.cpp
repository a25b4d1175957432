/*
 * Keeps one frame's state in EightBallState and turns the table's reports into changes to it and
 * lists of events. During a shot the reports fill the shot record, the sunk table and the two
 * counts. endOfShot then judges the first contact, collects the ball lists for the next turn and
 * hands both to settleShot. The counts follow who owns the group, not who potted the ball, so they
 * tell when a side may go for the black.
 */
#include "game/modes/rules/eight_ball.h"

#include "game/modes/rules/turn.h"

namespace game::rules {

namespace {

constexpr int kBlack = 8;
constexpr int kGroupSize = 7;
// Entry speeds above these get the pocket flash; a user's stripe needs less.
constexpr double kFlashSpeed = 18;
constexpr double kUserStripeFlashSpeed = 15;

// Group::None would give 9–15 here, so haloBalls and candidatesFor deal with an open table before
// calling this.
std::vector<int> groupBalls(Group g) {
  std::vector<int> v;
  const int first = g == Group::Solid ? 1 : 9;
  for (int b = first; b < first + kGroupSize; ++b) v.push_back(b);
  return v;
}

}  // namespace

const char* groupName(Group g) {
  switch (g) {
    case Group::Solid:
      return "solid";
    case Group::Stripe:
      return "stripe";
    case Group::None:
      break;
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
  s.shot.foul(FoulKind::CueBallPocketed);
}

GameEvents onBallPocketed(EightBallState& s, int ball, int pocket, double entrySpeed, Random& rng) {
  if (s.frameOver || ball < 1 || ball > 15) return {};
  const Player shooter = s.shot.currentPlayer;

  if (ball == kBlack) {
    // Decides the frame whatever else happened in the shot; no pot sound.
    s.sunk[kBlack] = true;
    GameEvents out{BallSunk{kBlack, false}};
    // The count is read as it stands now, so the shooter's last group ball must drop before the
    // black, even within one shot. A bot with 5 down that sinks the black gives shooterCleared
    // false and userWins true.
    const bool shooterCleared = s.pottedOf(shooter) == kGroupSize;
    const bool userWins = shooter == Player::User ? shooterCleared : !shooterCleared;
    s.frameOver = true;
    s.userWon = userWins;
    out.push_back(frameResult(userWins, s.userPotted, s.userShots));
    return out;
  }

  if (s.sunk[ball]) return {};  // a second touch of the pocket sensor
  s.sunk[ball] = true;
  GameEvents out{BallSunk{ball, true}};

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
    // Makes isWrongFirstHit accept this shot's contact, which was made before anyone owned a
    // group; endOfShot clears it.
    s.groupJustSet = true;
  }

  // A ball that has just given out the groups matches here too, so it is counted and cheered like
  // any other.
  if (x == s.groupOf(shooter)) {
    out.push_back(BallPotted{shooter, ball});
    if (shooter == Player::User)
      ++s.userPotted;
    else
      ++s.botPotted;
    s.shot.turnPasses = false;
    appendPotCheers(out, shooter, rng);
    const bool userStripe = shooter == Player::User && x == Group::Stripe;
    // The speed must be strictly above the limit: at 16 a user's stripe flashes (16 > 15) but a
    // user's solid does not (limit 18).
    if (entrySpeed > (userStripe ? kUserStripeFlashSpeed : kFlashSpeed)) {
      out.push_back(PocketFlash{pocket});
    }
  } else {
    // The opponent's ball: it counts for them, shows on no board, and is a foul.
    if (shooter == Player::User)
      ++s.botPotted;
    else
      ++s.userPotted;
    s.shot.foul(FoulKind::WrongBall);
  }
  return out;
}

bool isWrongFirstHit(const EightBallState& s) {
  const Player shooter = s.shot.currentPlayer;
  const Group own = s.groupOf(shooter);
  if (s.groupJustSet || own == Group::None || s.pottedOf(shooter) == kGroupSize) return false;
  const std::vector<int>& hits = s.shot.hitsOf(shooter);
  // The empty test must come first, as front() on an empty vector is undefined. The black belongs
  // to no group, so hits {8, 3} are wrong for a solid player with balls left.
  return hits.empty() || groupOf(hits.front()) != own;
}

GameEvents endOfShot(EightBallState& s) {
  if (s.frameOver) return {};
  TurnHandover h;
  // Must be judged before groupJustSet is cleared below.
  h.wrongFirstHit = isWrongFirstHit(s);
  h.halos = haloBalls(s);
  h.botPlaceCandidates = botCandidates(s);
  h.botShootCandidates = h.botPlaceCandidates;
  GameEvents out = settleShot(s.shot, h);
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
  // Sunk balls drop out and the order stays: with 9 and 12 down, a stripe player gets 10, 11, 13,
  // 14, 15.
  for (int b : order) {
    if (!s.sunk[b]) v.push_back(b);
  }
  return v;
}

}  // namespace game::rules
