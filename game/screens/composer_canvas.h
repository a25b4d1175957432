#pragma once
// The relay scene: the scene manager never goes from a scene to itself, so
// a restart passes through here and goes straight on to `nextScene` (the
// next arcade level when none is given).
#include "engine/scene/scene.h"

namespace game {

class App;

class ComposerCanvas : public engine::Scene {
 public:
  explicit ComposerCanvas(App& app) : app_(app) {}
  void create(const engine::SceneEvent& e) override;
  void show(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;

 private:
  App& app_;
};

}  // namespace game
