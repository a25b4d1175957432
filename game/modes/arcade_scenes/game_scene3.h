#pragma once
// `gameScene3`: one arcade level (globals currStage / currLevel) on the drawn
// table. The rules live in game::arcade::ArcadeLevel; this scene feeds it the
// table's events and running time and turns its notices into texts, sounds
// and the end of the level (statisticsScene on a win, loseOverlay on a loss).
#include <optional>
#include <string>
#include <vector>

#include "engine/core/loop.h"
#include "game/modes/arcade/arcade_level.h"
#include "game/table/view/table_scene.h"

namespace engine {
class Text;
}

namespace game {

class GameScene3 : public TableScene {
 public:
  explicit GameScene3(App& app);

  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;

  const game::arcade::ArcadeLevel& rules() const { return *rules_; }
  int stage() const { return stage_; }
  int level() const { return level_; }

 protected:
  game::table::TableSetup frameSetup() override;
  void onFrameReset() override;
  void onBallPocketed(const game::table::TableEvent& ev) override;
  void onCueBallPocketed(const game::table::TableEvent& ev) override;
  void endOfShot() override;
  void onUserStrike(const game::table::StrikePlan&) override;
  void onBackKey() override;
  void buildModeHud() override;
  void dumpMode(nlohmann::json& out) const override;

 private:
  game::table::Point cueBallPoint() const;
  void feed(const game::table::TableEvent& ev);
  void handleNotices();
  void win();
  void lose();
  void setCueText(int n);
  void paintBalls();
  void runBanner();

  int stage_ = 1;
  int level_ = 1;
  std::optional<game::arcade::ArcadeLevel> rules_;
  engine::Text* cueText_ = nullptr;
  engine::Text* scoreText_ = nullptr;
  engine::Text* levelLabel_ = nullptr;
  engine::Group* noticeGroup_ = nullptr;
  engine::Group* bannerGroup_ = nullptr;
  std::vector<std::string> ballColors_;  // the sequence of each object ball, in level order
  int penaltiesShown_ = 0;
  engine::Loop::HookId rulesHook_ = 0;
};

// Registers "gameScene3", "stageScene", "levelScene" and "statisticsScene".
void registerArcadeScenes(App& app);

}  // namespace game
