#pragma once
// `statisticsScene`: the level complete screen. Shows the level's figures
// (score, remainingCue, accuracy, balls; stage and level too), adds the
// bonuses, lands one to three stars with their sounds, keeps the best rating
// in the record, and only then slides up continue (the next level), replay
// (the same one) and back (the main menu).
#include <array>
#include <string>
#include <vector>

#include "engine/core/timers.h"
#include "engine/scene/scene.h"
#include "game/modes/arcade/rating.h"

namespace engine {
class DisplayObject;
class Group;
class ParticleEmitter;
class Sprite;
class Text;
}  // namespace engine

namespace game {

class App;

// The bar's buttons are 166 x 45, 20 apart.
inline constexpr double kStatButtonWidth = 166;
inline constexpr double kStatButtonHeight = 45;
inline constexpr double kStatButtonGap = 20;
inline constexpr double kRatingDelayMs = 800;
inline constexpr double kStarLandMs = 500;
inline constexpr double kBarSlideMs = 300;

// A text over a black copy of itself.
struct ShadowedText {
  engine::Text* text = nullptr;
  engine::Text* shadow = nullptr;
  void setText(const std::string& t);
};

class StatisticsScene : public engine::Scene {
 public:
  explicit StatisticsScene(App& app);

  void create(const engine::SceneEvent& e) override;
  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;
  void dumpState(nlohmann::json& out) const override;

  const game::arcade::Rating& rating() const { return rating_; }
  // The three lines.
  void setCue(int n);
  void setAccuracy(const std::string& accuracy);
  void setScore(int n);
  void starsReset();
  void starParticleStart();
  void starParticlePause();
  // True once the bar has arrived and its buttons act.
  bool buttonsReady() const { return buttonsReady_; }
  int starsLanded() const { return starsLanded_; }

 private:
  ShadowedText shadowedText(engine::Group& parent, const std::string& text, double size, double dx, double dy,
                            double shadowAlpha, const std::string& id);
  void rate();
  void landStar(int i);
  void starLanded(int i);
  void storeRating();
  void continueLevel();
  void replay();
  void backToMenu();
  void restartMusic(bool game);

  App& app_;
  int stage_ = 1;
  int level_ = 1;
  int score_ = 0;
  int remainingCue_ = 0;
  std::string accuracy_;
  int balls_ = 0;
  int base_ = 0;
  game::arcade::Rating rating_;
  int starsLanded_ = 0;
  bool buttonsReady_ = false;
  bool ratingStored_ = false;

  engine::ParticleEmitter* particles_ = nullptr;
  ShadowedText cueLine_, accuracyLine_, scoreLine_;
  std::array<engine::Sprite*, 3> stars_{};
  engine::Group* bar_ = nullptr;
  double barY_ = 0;     // where the bar stands when it is up
  double barDown_ = 0;  // how far below that it waits
  engine::Timers::TimerId rateTimer_ = 0;
};

}  // namespace game
