#pragma once
// `practiceScene`: a solo frame of 15 or 9 balls (`defaultPracticeMode`) with
// no opponent, no ball order and no loss. Every pot scores 100; a dropped
// cue ball costs only the placement; the frame ends with the win overlay
// (accuracy, strikes, time) when every ball is down.
#include <string>

#include "game/table/view/table_scene.h"

namespace engine {
class Text;
}

namespace game {

class PracticeScene : public TableScene {
 public:
  explicit PracticeScene(App& app);

  void hide(const engine::SceneEvent& e) override;

  int getRemainingCue() const { return completedShots_; }
  void setRemainingCue(int n);
  void updateScore(int score);
  int score() const { return score_; }
  int ballsPotted() const { return potted_; }
  int ballCount() const { return ballCount_; }

  // "%5.2f" of min(100, balls × 100 / strikes); strikes of 0 count as one.
  static std::string accuracyText(int balls, int strikes);

 protected:
  game::table::TableSetup frameSetup() override;
  game::table::TableKind tableKind() const override;
  void onFrameReset() override;
  void onBallPocketed(const game::table::TableEvent& ev) override;
  void endOfShot() override;
  void onBackKey() override;
  void buildModeHud() override;
  void dumpMode(nlohmann::json& out) const override;
  bool scriptMayPlace() const override { return true; }

 private:
  void win();
  int ballCount_ = 15;
  int score_ = 0;
  int potted_ = 0;
  int completedShots_ = 0;
  engine::Text* cueText_ = nullptr;
  engine::Text* scoreText_ = nullptr;
};

// Registers "practiceScene".
void registerPracticeScene(App& app);

}  // namespace game
