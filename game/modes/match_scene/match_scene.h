#pragma once
// A table scene that shows a match: it feeds the table's reports to the
// match (game/modes/rules/match.h) and turns every game event the match
// answers with into sprites, sounds, texts and controls, in order. The
// frames against the bot and the online frame derive from it and fill in
// what differs between them (boards, labels, texts, the opponent's turn).
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/modes/rules/events.h"
#include "game/modes/rules/match.h"
#include "game/modes/rules/random.h"
#include "game/table/view/table_scene.h"

namespace game {

// The rules' choices (praise word, cheer sound) from the engine's seeded source.
class EngineRandom final : public game::rules::Random {
 public:
  explicit EngineRandom(engine::Engine& e) : engine_(e) {}
  int below(int n) override;

 private:
  engine::Engine& engine_;
};

class MatchScene : public TableScene {
 public:
  MatchScene(App& app, TableSceneOptions options);
  ~MatchScene() override;

  game::rules::Match& match() { return *match_; }
  const game::rules::Match& match() const { return *match_; }

 protected:
  // A fresh match (at every frame reset).
  void startMatch(std::unique_ptr<game::rules::Rules> rules);
  // Shows the events in order; stops once the frame is shown as over.
  void perform(const game::rules::GameEvents& events);

  // The table's reports go to the match.
  void onUserStrike(const game::table::StrikePlan& plan) override;
  void onCueBallHit(const game::table::TableEvent& ev) override;
  void onCueBallPocketed(const game::table::TableEvent& ev) override;
  void onBallPocketed(const game::table::TableEvent& ev) override;
  void onCueBallPlaced() override { match_->place(game::rules::Player::User); }
  void dumpTurn(nlohmann::json& out) const override;

  // --- what each kind of match shows its own way ---
  // The ball onto that player's board.
  virtual void showPotted(game::rules::Player p, int ball) = 0;
  // The cheer, after its delay.
  virtual void cheer(const game::rules::Cheer& e);
  // The applause after its delay; `lastPotted`: the ball this list put on a board.
  virtual void applaud(const game::rules::Applause& e, int lastPotted);
  // Whether a fast pot flashes its pocket now.
  virtual bool flashesPocket() const { return true; }
  virtual void showFrameOver(const game::rules::FrameOver& e) = 0;
  // The foul's text; the cue ball's respot follows.
  virtual void showFoul(const game::rules::Foul& e) = 0;
  // The cue art while the opponent is to play ("cue1" for the bot).
  virtual std::string opponentCue() const = 0;
  // The labels: the opponent's blinks while it plays; back to rest for the user.
  virtual void blinkOpponentLabel() = 0;
  virtual void resetLabels() = 0;
  virtual void showHaloBalls(const std::vector<int>& /*balls*/) {}
  virtual void giveBallInHand(const game::rules::BallInHand& e) = 0;
  virtual void opponentToShoot(const std::vector<int>& /*candidates*/) {}
  // Nine-ball's arrow over the ball to hit first.
  virtual void pointAtTarget(int ball);

  // The cue art of the user's equipped stick.
  std::string ownCue() const;

  EngineRandom rng_;
  std::unique_ptr<game::rules::Match> match_;
  // The frame's end has been shown (or the frame left): nothing more is.
  bool frameOver_ = false;
  std::shared_ptr<int> matchAlive_ = std::make_shared<int>(0);
};

}  // namespace game
