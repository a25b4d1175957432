#pragma once
// `tutOverlay`: the picture of the controls ("IMG/tut.png") under the title
// "TUTORIAL". A release on the picture closes it (fade 300 ms); as it starts
// to close it sends "hideTutorial".
#include "engine/scene/scene.h"

namespace game {

class App;

class TutOverlay : public engine::Scene {
 public:
  explicit TutOverlay(App& app) : app_(app) {}
  void create(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;

 private:
  App& app_;
};

// Registers "tutOverlay".
void registerTutOverlay(App& app);

}  // namespace game
