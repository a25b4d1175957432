#pragma once
// The win and lose overlays: the frame's statistics over the table scene,
// replay through the relay scene or back to mode selection. Over
// practiceScene the win overlay has no title and no wins/losses line.
#include <string>

#include "engine/scene/scene.h"

namespace engine {
class Group;
}

namespace game {

class App;

class ResultOverlay : public engine::Scene {
 public:
  ResultOverlay(App& app, bool win) : app_(app), win_(win) {}
  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;
  void dumpState(nlohmann::json& out) const override;

  // The four statistics lines as shown (three over practice).
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  void musicSwitch(bool menuMusic);
  App& app_;
  bool win_;
  engine::Group* content_ = nullptr;
  std::string parent_;
  std::vector<std::string> lines_;
  bool titleShown_ = true;
};

}  // namespace game
