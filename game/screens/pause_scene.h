#pragma once
// The pause overlay over a table scene: continue, back to the menu, replay
// (not in the tutorial), the sound switch, the leaderboard and rate buttons.
// The scene underneath is paused by its own code and resumes on "continue".
#include "engine/scene/scene.h"

namespace engine {
class Group;
class Sprite;
}  // namespace engine

namespace game {

class App;

class PauseScene : public engine::Scene {
 public:
  explicit PauseScene(App& app) : app_(app) {}
  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;
  void dumpState(nlohmann::json& out) const override;

 private:
  void toggleSound();
  App& app_;
  engine::Group* content_ = nullptr;
  engine::Sprite* sound_ = nullptr;
  std::string parent_;
  bool replayShown_ = true;
};

}  // namespace game
