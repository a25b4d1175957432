/*
 * Keeps the score and cue count of one level and reports each change as a notice for the caller to
 * collect. onEvent turns pots, scratches and the balls coming to rest into points, penalties or
 * the end of the level; advance lets time pass for the penalties, which lower the counter only
 * when they land. Once win or lose has set the outcome, strikes, events and time change nothing
 * more.
 */
#include "game/modes/arcade/arcade_level.h"

#include <cstdio>
#include <stdexcept>

namespace game::arcade {

// Balls are numbered from 1, so the flags need one extra slot; slot 0 stays unused.
ArcadeLevel::ArcadeLevel(int balls) : balls_(balls), pottedBall_(static_cast<std::size_t>(balls > 0 ? balls : 0) + 1) {}

void ArcadeLevel::setRemainingCue(int n) {
  if (n < 0 || n > kCueAllowance) throw std::logic_error(kCueOutOfBoundText);
  remainingCue_ = n;
}

std::string ArcadeLevel::accuracyText() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5.2f", static_cast<double>(balls_) / (userShots_ > 0 ? userShots_ : 1));
  return buf;
}

void ArcadeLevel::strike() {
  if (outcome_ == Outcome::Playing) ++userShots_;
}

void ArcadeLevel::onEvent(const game::table::TableEvent& e, double nowMs, game::table::Point cueBallAt) {
  if (outcome_ != Outcome::Playing) return;
  using K = game::table::TableEventKind;
  switch (e.kind) {
    case K::CueBallPocketed:
      if (!e.first) return;
      notices_.push_back({Notice::Kind::CueBallLost, 0, e.pocket, false, cueBallAt, remainingCue_, 0});
      // The new penalty is judged as if those under way had landed: with 3 cues and 2 pending, 3 -
      // 2 - 1 = 0, so the level is lost at once.
      if (cuesAfterPending() - 1 <= 0) {
        lose();
        return;
      }
      startPenalty(nowMs, cueBallAt);
      isFoul_ = true;
      return;
    case K::BallPocketed: {
      // Checked before indexing; a ball reported twice scores once.
      if (e.ball < 1 || e.ball > balls_ || pottedBall_[static_cast<std::size_t>(e.ball)]) return;
      pottedBall_[static_cast<std::size_t>(e.ball)] = true;
      ++potted_;
      pottedThisShot_ = true;
      score_ += kPotScore;
      notices_.push_back({Notice::Kind::Pot, e.ball, e.pocket, e.speed > kFlashSpeed, {}, remainingCue_, 0});
      if (potted_ >= balls_) win();
      return;
    }
    case K::AtRest:
      endOfShot(nowMs, cueBallAt);
      return;
    default:
      return;
  }
}

void ArcadeLevel::endOfShot(double nowMs, game::table::Point cueBallAt) {
  // A scratch does not count as a pot, so a shot that scratches and pots nothing starts a second
  // penalty here.
  if (!pottedThisShot_) {
    if (cuesAfterPending() - 1 <= 0) {
      lose();
      return;
    }
    startPenalty(nowMs, cueBallAt);
  }
  pottedThisShot_ = false;
  // One notice ends the shot. A ShotOver before the Foul would give the
  // controls back and clear the scene's foul before the ball in hand starts.
  notices_.push_back({isFoul_ ? Notice::Kind::Foul : Notice::Kind::ShotOver, 0, 0, false, cueBallAt, remainingCue_, 0});
  isFoul_ = false;
}

void ArcadeLevel::startPenalty(double nowMs, game::table::Point at) {
  pending_.push_back({++penaltiesStarted_, nowMs});
  notices_.push_back({Notice::Kind::PenaltyStarted, 0, 0, false, at, remainingCue_, penaltiesStarted_});
  // Lands older penalties that are already due; the new one has just started and stays pending.
  advance(nowMs);
}

void ArcadeLevel::advance(double nowMs) {
  if (outcome_ != Outcome::Playing) return;
  // Penalties start in time order, so the oldest lands first.
  for (auto& p : pending_) {
    if (!p.moved && nowMs >= p.startMs + kPenaltyMoveAfterMs) {
      p.moved = true;
      notices_.push_back({Notice::Kind::PenaltyMoves, 0, 0, false, {}, remainingCue_, p.id});
    }
    if (!p.sounded && nowMs >= p.startMs + kPenaltySoundAfterMs) {
      p.sounded = true;
      notices_.push_back({Notice::Kind::PenaltySound, 0, 0, false, {}, remainingCue_, p.id});
    }
  }
  // Runs after the loop above, so even when one late call covers the whole flight, a penalty
  // started at 1000 gives its move (1800), sound (1900) and landing (2200) notices in that order.
  while (!pending_.empty() && nowMs >= pending_.front().startMs + kPenaltyMs) {
    const int id = pending_.front().id;
    pending_.erase(pending_.begin());
    setRemainingCue(remainingCue_ - 1);
    notices_.push_back({Notice::Kind::CueLowered, 0, 0, false, {}, remainingCue_, id});
  }
}

// A penalty still flying when the level ends is dropped: it never lands, so
// the counter stays where it is and the next level starts afresh with 5.
void ArcadeLevel::win() {
  outcome_ = Outcome::Won;
  pending_.clear();
  notices_.push_back({Notice::Kind::Won, 0, 0, false, {}, remainingCue_, 0});
}

void ArcadeLevel::lose() {
  outcome_ = Outcome::Lost;
  pending_.clear();
  setRemainingCue(0);
  notices_.push_back({Notice::Kind::Lost, 0, 0, false, {}, remainingCue_, 0});
}

std::vector<Notice> ArcadeLevel::takeNotices() {
  std::vector<Notice> out;
  out.swap(notices_);
  return out;
}

}  // namespace game::arcade
