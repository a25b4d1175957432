#pragma once
// The rules of one arcade level, without drawing: the cue allowance and its
// "-1 Cue" penalties, pots and score, the win at the last pot and the loss
// when a cue would be taken from the last one. Fed with the table's events
// and the running time; the scene turns the notices into texts and sounds.
//
//   game::arcade::ArcadeLevel rules(level.balls.size());
//   rules.strike();                       // the user let go of the slider
//   each frame: for (e : table.events()) rules.onEvent(e, table.nowMs(), cueBallAt);
//               rules.advance(table.nowMs());

#include <string>
#include <vector>

#include "game/table/sim/events.h"
#include "game/table/sim/geometry.h"

namespace game::arcade {

inline constexpr int kCueAllowance = 5;
inline constexpr int kPotScore = 100;
inline constexpr const char* kCueOutOfBoundText = "The number of remaining cue out of bound!";

// A penalty's text waits, then flies to the counter; the cue goes when it lands.
inline constexpr double kPenaltyMoveAfterMs = 800;
inline constexpr double kPenaltyMoveMs = 400;
inline constexpr double kPenaltyMs = kPenaltyMoveAfterMs + kPenaltyMoveMs;
inline constexpr double kPenaltySoundAfterMs = 900;
inline constexpr double kFlashSpeed = 18;  // a pot faster than this flashes the pocket

enum class Outcome { Playing, Won, Lost };

struct Notice {
  enum class Kind {
    Pot,             // object ball `ball` potted at `pocket`; `flash` when it was fast
    PenaltyStarted,  // show "-1 Cue" at `at`
    PenaltyMoves,    // the text starts flying to the counter
    PenaltySound,    // foulSFX of the penalty
    CueLowered,      // the penalty landed: the counter now reads `cues`
    CueBallLost,     // the cue ball went down: foulSFX, fade
    Foul,            // end of a shot that pocketed the cue ball, in place of ShotOver:
                     // "You fouled!", respot, controls back, ball in hand
    ShotOver,        // end of any other shot: controls back
    Won,
    Lost,
  };
  Kind kind;
  int ball = 0;
  int pocket = 0;
  bool flash = false;
  game::table::Point at;
  int cues = 0;
  int penalty = 0;  // which penalty (PenaltyStarted ... CueLowered), counted from 1
};

class ArcadeLevel {
 public:
  // A level with `balls` object balls; 5 cues, score 0.
  explicit ArcadeLevel(int balls);

  int getRemainingCue() const { return remainingCue_; }
  // 0 to 5; anything else is a programming error (std::logic_error with
  // kCueOutOfBoundText).
  void setRemainingCue(int n);

  int score() const { return score_; }
  int balls() const { return balls_; }
  int potted() const { return potted_; }
  int userShots() const { return userShots_; }
  bool pottedThisShot() const { return pottedThisShot_; }
  bool isFoul() const { return isFoul_; }
  Outcome outcome() const { return outcome_; }
  // Penalties shown but not yet taken from the counter.
  int pendingPenalties() const { return static_cast<int>(pending_.size()); }
  // The balls of the level over the strikes, "%5.2f".
  std::string accuracyText() const;

  // The user struck.
  void strike();
  // One table event at time nowMs (the table's running time). cueBallAt is
  // where the cue ball stands, for the penalty text. Events after the end of
  // the level are ignored.
  void onEvent(const game::table::TableEvent& e, double nowMs, game::table::Point cueBallAt);
  // Runs the penalties' timing up to nowMs.
  void advance(double nowMs);

  // What happened since the last call, in order.
  std::vector<Notice> takeNotices();

 private:
  struct Penalty {
    int id;
    double startMs;
    bool moved = false;
    bool sounded = false;
  };
  // Cues left once every penalty under way has landed: what a new penalty
  // is judged against, so a shot ended before the last text landed cannot
  // slip the count past zero.
  int cuesAfterPending() const { return remainingCue_ - pendingPenalties(); }
  void startPenalty(double nowMs, game::table::Point at);
  void endOfShot(double nowMs, game::table::Point cueBallAt);
  void win();
  void lose();

  int balls_;
  int remainingCue_ = kCueAllowance;
  int score_ = 0;
  int potted_ = 0;
  int userShots_ = 0;
  bool pottedThisShot_ = false;
  bool isFoul_ = false;
  Outcome outcome_ = Outcome::Playing;
  std::vector<bool> pottedBall_;
  std::vector<Penalty> pending_;
  int penaltiesStarted_ = 0;
  std::vector<Notice> notices_;
};

}  // namespace game::arcade
