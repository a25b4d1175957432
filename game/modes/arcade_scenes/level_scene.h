#pragma once
// `levelScene`: the fifteen levels of the chosen stage as a grid, locked
// past the stage's progress and showing the best rating of each level
// reached; rebuilt from the saved record on every visit.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event_bus.h"
#include "engine/scene/scene.h"
#include "game/modes/arcade/level_data.h"
#include "game/shell/screen_kit.h"

namespace engine {
class DisplayObject;
class Group;
class Sprite;
}  // namespace engine

namespace game {

class App;

// The level art for a screen of pxW x pxH pixels (either orientation): the
// wide picture above a 3:2 long-to-short ratio, the normal one otherwise.
std::string levelBackgroundFor(int pxW, int pxH);
class MyEffect;

class LevelScene : public engine::Scene {
 public:
  explicit LevelScene(App& app);
  ~LevelScene() override;
  void create(const engine::SceneEvent& e) override;
  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;
  void dumpState(nlohmann::json& out) const override;

  void lockLevel(int i);
  void unlockLevel(int i);
  void showStars(int i);
  void hideStars(int i);
  std::vector<engine::Sprite*> getLocks() const;
  bool isUnlocked(int i) const { return unlocked_[static_cast<std::size_t>(i - 1)]; }

 private:
  void refresh();
  void tapLevel(int i);
  // Scales the grid so the last row's stars stay on a screen H units high.
  void fitGrid(double W, double H);
  // Distance between rows: a square, its stars and a gap before the next row.
  double rowPitch() const;

  App& app_;
  std::unique_ptr<MyEffect> effect_;
  engine::Group* grid_ = nullptr;
  std::array<bool, game::arcade::LEVEL_NUM> unlocked_{};
  std::array<engine::Sprite*, game::arcade::LEVEL_NUM> locks_{};
  std::array<engine::Sprite*, game::arcade::LEVEL_NUM> stars_{};
  BackKey backKey_;
};

}  // namespace game
