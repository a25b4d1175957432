#pragma once
// A frame against the bot on the shared table scene: the rules state of the
// mode (rules::EightBallState or rules::NineBallState) fed with the table's
// events, every effect the rules return performed in order, the two player
// boards, the bot's animated turn (`botShoot`, held in `botCueTween`), the
// end of the frame with the saved counters and the achievement banner.
// `gameScene` and `gameScene2` are this class with their mode's few changes.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/sprite.h"
#include "engine/display/text.h"
#include "game/modes/bot_driver/bot_turn.h"
#include "game/modes/rules/effect.h"
#include "game/modes/rules/random.h"
#include "game/modes/rules/state_json.h"
#include "game/table/view/table_scene.h"

namespace game {

// The scene's random source for the rules' choices (praise word, cheer sound).
class EngineRandom final : public rules::Random {
 public:
  explicit EngineRandom(engine::Engine& e) : engine_(e) {}
  int below(int n) override;

 private:
  engine::Engine& engine_;
};

// What differs between the modes, given to the shared scene.
struct VsBotMode {
  std::string sceneName;  // "gameScene" or "gameScene2"
  bool nineBall = false;
};

class VsBotSceneBase : public TableScene {
 public:
  VsBotSceneBase(App& app, VsBotMode mode, TableSceneOptions options);

  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;

  // --- the shared operations, by their game names ---
  void addPotted(rules::Player p, int ball);
  void clearPotted();
  void resetPlayerText();
  void playerTextBlink(int label);
  void pausePlayerTextBlink();
  void resumePlayerTextBlink();
  void cancelPlayerTextBlink();
  void botShoot(const std::vector<int>& candidates);
  void botPlaceCueBall(const std::vector<int>& candidates);
  void winFrame(const rules::Effect& e);
  void loseFrame(const rules::Effect& e);

  // The step of the bot's cue animation now running: "", "turn", "drawBack", "push".
  const std::string& botCueStep() const { return botCueStep_; }
  int botStrikes() const { return botStrikes_; }
  // The last foul text shown ("You fouled!", "Bot fouled!"), "" before any.
  const std::string& lastFoulText() const { return lastFoulText_; }
  const std::vector<int>& boardIcons(rules::Player p) const { return p == rules::Player::User ? userIcons_ : botIcons_; }

 protected:
  void buildModeHud() override;
  void onPausePressed() override;
  void pauseForOverlay() override;
  void resumeFromOverlay() override;
  void onBackKey() override;
  void dumpMode(nlohmann::json& out) const override;

  // The scene's own part of the frame reset: boards, labels, bot animation.
  void resetVsBotFrame();
  // Performs the rules' effects in order; stops once the frame is over.
  void perform(const rules::Effects& fx);
  // The rules' view of whose turn it is, copied into the base's fields.
  virtual void mirrorState() = 0;
  virtual void dumpRules(nlohmann::json& out) const = 0;
  // The bot strikes: the rules count it as the shot's start.
  virtual void rulesOnStrike() = 0;

  VsBotMode mode_;
  EngineRandom rng_;
  bool frameOver_ = false;

 private:
  void endFrame(const rules::Effect& e, bool won);
  void announceAchievement();
  void cancelBotCue();
  void botStrikeNow(const rules::BotShot& shot);
  engine::Sprite* hudSprite(const std::string& seq);

  engine::Text* meText_ = nullptr;
  engine::Text* botText_ = nullptr;
  engine::Sprite* playerIcon_ = nullptr;
  engine::Sprite* robotIcon_ = nullptr;
  engine::Group* banner_ = nullptr;
  engine::Text* bannerText_ = nullptr;
  std::vector<engine::Sprite*> iconSprites_;
  std::vector<int> userIcons_, botIcons_;
  engine::Timers::TimerId blinkTimer_ = 0;
  engine::Timers::TimerId haloOffTimer_ = 0;
  std::string botCueStep_;
  int botCueTween = 0;  // the running step's tween id, 0 when none
  int botStrikes_ = 0;
  std::string lastFoulText_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Registers "gameScene" (eight-ball) and "gameScene2" (nine-ball).
void registerVsBotScenes(App& app);

}  // namespace game

namespace game {

// The scene for one mode's rules state.
template <class State>
class VsBotScene final : public VsBotSceneBase {
 public:
  VsBotScene(App& app, VsBotMode mode, TableSceneOptions options, State (*start)(), table::TableSetup (*setup)())
      : VsBotSceneBase(app, mode, options), start_(start), setup_(setup), state_(start()) {}

  const State& rulesState() const { return state_; }

 protected:
  table::TableSetup frameSetup() override { return setup_(); }
  void onFrameReset() override {
    state_ = start_();
    frameOver_ = false;
    resetVsBotFrame();
    mirrorState();
  }
  void onUserStrike(const table::StrikePlan&) override { rules::onStrike(state_); }
  void onCueBallHit(const table::TableEvent& ev) override { rules::onCueBallHit(state_, ev.ball); }
  void onCueBallPocketed(const table::TableEvent&) override {
    rules::onCueBallPocketed(state_);
    mirrorState();
  }
  void onBallPocketed(const table::TableEvent& ev) override {
    perform(rules::onBallPocketed(state_, ev.ball, ev.pocket, ev.speed, rng_));
  }
  void endOfShot() override { perform(rules::endOfShot(state_)); }
  void mirrorState() override {
    currentPlayer = rules::playerName(state_.shot.currentPlayer);
    isFoul = state_.shot.isFoul;
    turnPasses = state_.shot.turnPasses;
    frameOver_ = state_.frameOver;
  }
  void dumpRules(nlohmann::json& out) const override { out["rules"] = nlohmann::json::parse(rules::toJson(state_)); }
  void rulesOnStrike() override { rules::onStrike(state_); }

 private:
  State (*start_)();
  table::TableSetup (*setup_)();
  State state_;
};

}  // namespace game
