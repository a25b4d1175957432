/*
 * Runs a frame on the Rules object that startFrame picks or the caller supplies, passing the
 * reports on and keeping one thing itself: who holds the ball in hand. endOfShot sets that holder
 * from the returned events; place, strike and concede clear it.
 */
#include "game/modes/rules/match.h"

namespace game::rules {

std::unique_ptr<Rules> startFrame(GameMode mode) {
  if (mode == GameMode::NineBall) return std::make_unique<NineBallRules>(startNineBallFrame());
  return std::make_unique<EightBallRules>(startEightBallFrame());
}

// Keeps the address of rng, so the generator must outlive the Match.
Match::Match(std::unique_ptr<Rules> rules, Random& rng) : rules_(std::move(rules)), rng_(&rng) {}
Match::Match(GameMode mode, Random& rng) : Match(startFrame(mode), rng) {}

void Match::strike() {
  inHand_.reset();
  rules_->onStrike();
}

bool Match::place(Player p) {
  // An empty inHand_ compares unequal to either player, so this also refuses when nobody holds the
  // ball.
  if (frameOver() || inHand_ != p) return false;
  inHand_.reset();
  return true;
}

void Match::timeOut() {
  if (frameOver()) return;
  rules_->shot().foul(FoulKind::TimeOut);
}

GameEvents Match::concede(Player p) {
  if (frameOver()) return {};
  const bool userWon = p != Player::User;
  rules_->endFrame(userWon);
  inHand_.reset();
  return {FrameOver{userWon, rules_->potted(Player::User), rules_->userShots(), FrameEnd::Conceded}};
}

void Match::cueBallHit(int ball) { rules_->onCueBallHit(ball); }
void Match::cueBallPocketed() { rules_->onCueBallPocketed(); }

GameEvents Match::ballPocketed(int ball, int pocket, double entrySpeed) {
  return rules_->onBallPocketed(ball, pocket, entrySpeed, *rng_);
}

GameEvents Match::endOfShot() {
  GameEvents out = rules_->endOfShot();
  inHand_.reset();
  if (const BallInHand* h = firstOf<BallInHand>(out)) inHand_ = h->player;
  return out;
}

void Match::setReportedFoul(bool foul) {
  ShotRecord& s = rules_->shot();
  if (foul) {
    s.foul(FoulKind::Reported);
  } else {
    // Both fields are cleared together, so no old kind stays on a shot without a foul.
    s.isFoul = false;
    s.foulKind = FoulKind::None;
  }
}

}  // namespace game::rules
