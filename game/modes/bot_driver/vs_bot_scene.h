#pragma once
// A frame against the bot, a view of its match (game/modes/match_scene): the
// two player boards, the labels, the foul text, the halos, the bot's
// animated turn (`botShoot`, held in `botCueTween`), the end of the frame
// with the saved counters and the achievement banner. `gameScene` and
// `gameScene2` are this class with their mode's rules.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/sprite.h"
#include "engine/display/text.h"
#include "game/modes/bot_driver/bot_turn.h"
#include "game/modes/match_scene/match_scene.h"
#include "game/modes/opponent/from_rules.h"
#include "game/modes/opponent/model_simulator.h"
#include "game/modes/opponent/opponent_turn.h"
#include "game/modes/rules/rules.h"

namespace game {

// What differs between the modes, given to the shared scene.
struct VsBotMode {
  std::string sceneName;  // "gameScene" or "gameScene2"
  bool nineBall = false;
};

class VsBotSceneBase : public MatchScene {
 public:
  VsBotSceneBase(App& app, VsBotMode mode, TableSceneOptions options);

  void show(const engine::SceneEvent& e) override;

  // The bot's level: Easy (the default) is the rules' own bot, Normal and Hard
  // the search, thinking on a worker while its cue animates.
  game::opponent::Level opponentLevel() const { return level_; }
  void hide(const engine::SceneEvent& e) override;

  // --- the shared operations, by their game names ---
  void addPotted(game::rules::Player p, int ball);
  void clearPotted();
  void resetPlayerText();
  void playerTextBlink(int label);
  void pausePlayerTextBlink();
  void resumePlayerTextBlink();
  void cancelPlayerTextBlink();
  void botShoot(const std::vector<int>& candidates);
  void botPlaceCueBall(const std::vector<int>& candidates);
  void winFrame(const game::rules::FrameOver& e);
  void loseFrame(const game::rules::FrameOver& e);

  // The step of the bot's cue animation now running: "", "turn", "drawBack", "push".
  const std::string& botCueStep() const { return botCueStep_; }
  int botStrikes() const { return botStrikes_; }
  // The last foul text shown ("You fouled!", "Bot fouled!"), "" before any.
  const std::string& lastFoulText() const { return lastFoulText_; }
  const std::vector<int>& boardIcons(game::rules::Player p) const {
    return p == game::rules::Player::User ? userIcons_ : botIcons_;
  }
  // The opponent level of this frame: "easy", "normal" or "hard" (the saved record's botLevel).
  const std::string& botLevel() const { return botLevel_; }

 protected:
  void buildModeHud() override;
  void onPausePressed() override;
  void pauseForOverlay() override;
  void resumeFromOverlay() override;
  void onBackKey() override;
  void dumpMode(nlohmann::json& out) const override;

  void onFrameReset() override;
  game::table::TableKind tableKind() const override;
  // The Pro racks are shuffled by the frame's seed (the classic racks are fixed).
  game::table::TableSetup withRackSeed(game::table::TableSetup s);
  // The scene's own part of the frame reset: boards, labels, bot animation.
  void resetVsBotFrame();
  void endOfShot() override { perform(match_->endOfShot()); }
  // A fresh frame of the mode's rules.
  virtual std::unique_ptr<game::rules::Rules> startRules() = 0;
  // The frame as the bot's side sees it, for the search.
  virtual game::opponent::RulesView botRulesView() const = 0;

  // What the events look like against the bot.
  void showPotted(game::rules::Player p, int ball) override { addPotted(p, ball); }
  void showFrameOver(const game::rules::FrameOver& e) override;
  void showFoul(const game::rules::Foul& e) override;
  std::string opponentCue() const override { return "cue1"; }
  void blinkOpponentLabel() override { playerTextBlink(2); }
  void resetLabels() override { resetPlayerText(); }
  void showHaloBalls(const std::vector<int>& balls) override;
  void giveBallInHand(const game::rules::BallInHand& e) override;
  void opponentToShoot(const std::vector<int>& candidates) override { botShoot(candidates); }

  VsBotMode mode_;

 private:
  void endFrame(const game::rules::FrameOver& e, bool won);
  void announceAchievement();
  void cancelBotCue();
  void botStrikeNow(const game::rules::BotShot& shot);
  // The cue's turn, draw back and push, from the cue ball where it lies.
  void startBotCue(const std::vector<int>& candidates);
  // The sprites of the cue ball and the cue where the table holds the cue ball.
  void showBotCueBall();
  // Normal and Hard: the request of a search from the table as it stands.
  game::opponent::TurnRequest searchRequest();
  engine::Sprite* hudSprite(const std::string& seq);

  engine::Text* meText_ = nullptr;
  engine::Text* botText_ = nullptr;
  engine::Text* botLevelText_ = nullptr;
  std::string botLevel_ = "easy";
  engine::Sprite* playerIcon_ = nullptr;
  engine::Sprite* robotIcon_ = nullptr;
  engine::Group* banner_ = nullptr;
  engine::Text* bannerText_ = nullptr;
  std::vector<engine::Sprite*> iconSprites_;
  std::vector<int> userIcons_, botIcons_;
  double boardBottom_ = 40;  // the player boards' lower edge, content units
  engine::Timers::TimerId blinkTimer_ = 0;
  engine::Timers::TimerId haloOffTimer_ = 0;
  std::string botCueStep_;
  int botCueTween = 0;  // the running step's tween id, 0 when none
  // Normal and Hard with the ball in hand: the cue ball goes down this long
  // after the turn starts, the spot chosen on the worker meanwhile.
  static constexpr double kBotPlaceMs = 250;
  engine::Timers::TimerId placeTimer_ = 0;
  int botStrikes_ = 0;
  game::opponent::Level level_ = game::opponent::Level::Easy;
  std::unique_ptr<game::opponent::OpponentTurn> turn_;  // the search of the bot's turn now animating
  // The search's seeds: a source of the frame's own, seeded from the launch
  // seed at each frame's start, so a replayed frame replays the same
  // whatever else drew from the engine's source before it.
  std::unique_ptr<game::rules::SeededRandom> searchRandom_;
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
  VsBotScene(App& app, VsBotMode mode, TableSceneOptions options, State (*start)(), game::table::TableSetup (*setup)())
      : VsBotSceneBase(app, mode, options), start_(start), setup_(setup) {
    startMatch(startRules());
  }

  const State& rulesState() const { return match_->state<State>(); }

 protected:
  game::table::TableSetup frameSetup() override { return withRackSeed(setup_()); }
  std::unique_ptr<game::rules::Rules> startRules() override {
    return std::make_unique<game::rules::ModeRules<State>>(start_());
  }
  game::opponent::RulesView botRulesView() const override {
    return game::opponent::viewOf(rulesState(), game::rules::Player::Bot);
  }

 private:
  State (*start_)();
  game::table::TableSetup (*setup_)();
};

}  // namespace game
