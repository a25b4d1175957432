#pragma once
// The main menu, for now only its background and the scene's skeleton:
// "IMG/menuBG.jpg" on screens wider than 3:2, else "IMG/menuBG2.jpg",
// stretched over the content area.
#include <string>

#include "engine/scene/scene.h"

namespace game {

class App;

// The background image for a screen of pxW x pxH pixels (either orientation).
std::string menuBackgroundFor(int pxW, int pxH);

class MenuScene : public engine::Scene {
 public:
  explicit MenuScene(App& app) : app_(app) {}
  void create(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;
  void dumpState(nlohmann::json& out) const override;

 private:
  App& app_;
  std::string background_;
};

}  // namespace game
