#pragma once

#include <memory>
#include <optional>
#include <string>

#include "game/modes/rules/events.h"
#include "game/modes/rules/random.h"
#include "game/modes/rules/rules.h"

// A frame between the user and an opponent (the bot, or a person online):
// the rules state, whose turn it is, the shot's bookkeeping and who holds the
// ball in hand. It takes the players' commands and the table's reports and
// answers with game events; it draws nothing and holds no view state.
//
//   Match m(GameMode::EightBall, rng);
//   m.strike();                                  the shooter's strike
//   m.cueBallHit(n); m.cueBallPocketed();        the table's reports ...
//   view.show(m.ballPocketed(n, pocket, speed));
//   view.show(m.endOfShot());                    ... until it is at rest
//   m.place(Player::User);                       a ball in hand put down
//   m.timeOut();                                 the shot clock ran out (then endOfShot)
//   view.show(m.concede(Player::Bot));           the opponent gives up

namespace game::rules {

class Match {
 public:
  Match(std::unique_ptr<Rules> rules, Random& rng);
  Match(GameMode mode, Random& rng);

  // --- commands ---
  // The shooter strikes: the user's strikes count for the accuracy.
  void strike();
  // `p` puts the cue ball down; false when `p` does not hold the ball in hand.
  bool place(Player p);
  // The shooter let the shot clock run out: the shot is a foul. The view ends
  // the shot as for any other (endOfShot).
  void timeOut();
  // `p` gives the frame up: FrameOver for the other side, or nothing once over.
  GameEvents concede(Player p);

  // --- the table's reports during a shot ---
  void cueBallHit(int ball);
  void cueBallPocketed();
  GameEvents ballPocketed(int ball, int pocket, double entrySpeed);
  // The table is at rest: the foul check and the turn.
  GameEvents endOfShot();

  // --- state ---
  Player turn() const { return rules_->shot().currentPlayer; }
  // Who breaks (the start of a frame, before any strike).
  void setTurn(Player p) { rules_->shot().currentPlayer = p; }
  // Who is to place the cue ball, if anyone.
  std::optional<Player> ballInHand() const { return inHand_; }
  bool frameOver() const { return rules_->frameOver(); }
  GameMode mode() const { return rules_->mode(); }
  const ShotRecord& shot() const { return rules_->shot(); }
  int userShots() const { return rules_->userShots(); }
  int potted(Player p) const { return rules_->potted(p); }
  // Sets the shot's foul as another party recorded it (an online peer's shot).
  void setReportedFoul(bool foul);
  Rules& rules() { return *rules_; }
  const Rules& rules() const { return *rules_; }
  // The mode's own state; the mode must be State's.
  template <class State>
  const State& state() const {
    return dynamic_cast<const ModeRules<State>&>(*rules_).state();
  }
  template <class State>
  State& state() {
    return dynamic_cast<ModeRules<State>&>(*rules_).state();
  }
  std::string toJson() const { return rules_->toJson(); }

 private:
  std::unique_ptr<Rules> rules_;
  Random* rng_;
  std::optional<Player> inHand_;
};

}  // namespace game::rules
