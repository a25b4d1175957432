#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "game/modes/rules/eight_ball.h"
#include "game/modes/rules/events.h"
#include "game/modes/rules/nine_ball.h"
#include "game/modes/rules/random.h"
#include "game/modes/rules/shot_record.h"
#include "game/modes/rules/state_json.h"

// One interface over the modes' rules, so a match, a view or a tool drives
// eight-ball and nine-ball the same way. The modes' own state and functions
// (eight_ball.h, nine_ball.h) stay the single source of what the rules decide.

namespace game::rules {

enum class GameMode { EightBall, NineBall };

class Rules {
 public:
  virtual ~Rules() = default;

  virtual GameMode mode() const = 0;
  // The table's events, as eight_ball.h describes them.
  virtual void onStrike() = 0;
  virtual void onCueBallHit(int ball) = 0;
  virtual void onCueBallPocketed() = 0;
  virtual GameEvents onBallPocketed(int ball, int pocket, double entrySpeed, Random& rng) = 0;
  virtual GameEvents endOfShot() = 0;

  virtual ShotRecord& shot() = 0;
  virtual const ShotRecord& shot() const = 0;
  // Balls counted for each side.
  virtual int potted(Player p) const = 0;
  virtual void setPotted(Player p, int n) = 0;
  // Whether object ball `ball` is off the table; setSunk for a record from elsewhere.
  virtual bool sunk(int ball) const = 0;
  virtual void setSunk(int ball, bool sunk) = 0;
  virtual int userShots() const = 0;
  virtual bool frameOver() const = 0;
  virtual bool userWon() const = 0;
  // Ends the frame without the rules deciding it (a side gave up).
  virtual void endFrame(bool userWon) = 0;
  // The balls a side may aim at, in scoring order, and may play after placing.
  virtual std::vector<int> shootCandidates(Player p) const = 0;
  virtual std::vector<int> placeCandidates(Player p) const = 0;
  // Nine-ball's ball to hit first (0 before the break is over); 0 in eight-ball.
  virtual int targetBall() const = 0;
  // The state as state_json.h writes it.
  virtual std::string toJson() const = 0;
};

// The interface over one mode's state and functions.
template <class State>
class ModeRules final : public Rules {
 public:
  static constexpr bool kNine = std::is_same_v<State, NineBallState>;

  explicit ModeRules(State s) : s_(std::move(s)) {}

  State& state() { return s_; }
  const State& state() const { return s_; }

  GameMode mode() const override { return kNine ? GameMode::NineBall : GameMode::EightBall; }
  void onStrike() override { game::rules::onStrike(s_); }
  void onCueBallHit(int ball) override { game::rules::onCueBallHit(s_, ball); }
  void onCueBallPocketed() override { game::rules::onCueBallPocketed(s_); }
  GameEvents onBallPocketed(int ball, int pocket, double speed, Random& rng) override {
    return game::rules::onBallPocketed(s_, ball, pocket, speed, rng);
  }
  GameEvents endOfShot() override { return game::rules::endOfShot(s_); }
  ShotRecord& shot() override { return s_.shot; }
  const ShotRecord& shot() const override { return s_.shot; }
  int potted(Player p) const override { return p == Player::User ? s_.userPotted : s_.botPotted; }
  void setPotted(Player p, int n) override { (p == Player::User ? s_.userPotted : s_.botPotted) = n; }
  bool sunk(int ball) const override {
    return ball >= 0 && static_cast<std::size_t>(ball) < s_.sunk.size() && s_.sunk[static_cast<std::size_t>(ball)];
  }
  void setSunk(int ball, bool v) override {
    if (ball >= 0 && static_cast<std::size_t>(ball) < s_.sunk.size()) s_.sunk[static_cast<std::size_t>(ball)] = v;
  }
  int userShots() const override { return s_.userShots; }
  bool frameOver() const override { return s_.frameOver; }
  bool userWon() const override { return s_.userWon; }
  void endFrame(bool userWon) override {
    s_.frameOver = true;
    s_.userWon = userWon;
  }
  std::vector<int> shootCandidates(Player p) const override {
    if constexpr (kNine)
      return (void)p, botCandidates(s_);
    else
      return candidatesFor(s_, p);
  }
  std::vector<int> placeCandidates(Player p) const override {
    if constexpr (kNine)
      return (void)p, botPlaceCandidates(s_);
    else
      return candidatesFor(s_, p);
  }
  int targetBall() const override {
    if constexpr (kNine)
      return s_.targetBall;
    else
      return 0;
  }
  std::string toJson() const override { return game::rules::toJson(s_); }

 private:
  State s_;
};

using EightBallRules = ModeRules<EightBallState>;
using NineBallRules = ModeRules<NineBallState>;

// A fresh frame of the mode.
std::unique_ptr<Rules> startFrame(GameMode mode);

}  // namespace game::rules
