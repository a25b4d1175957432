#include "game/screens/menu_scene.h"

#include <algorithm>
#include <memory>

#include "engine/backend/engine.h"
#include "engine/display/image.h"
#include "game/shell/app.h"

namespace game {

std::string menuBackgroundFor(int pxW, int pxH) {
  const long longSide = std::max(pxW, pxH), shortSide = std::min(pxW, pxH);
  // ratio > 1.5 exactly, in integers: 2 * long > 3 * short.
  return 2 * longSide > 3 * shortSide ? "IMG/menuBG.jpg" : "IMG/menuBG2.jpg";
}

void MenuScene::create(const engine::SceneEvent& e) {
  engine::Engine& eng = app_.engine();
  const Globals& g = app_.g();
  background_ = menuBackgroundFor(eng.stage().pixelWidth(), eng.stage().pixelHeight());
  auto* bg = e.view->make<engine::Image>(eng.assets().image(background_), g.W, g.H);
  bg->setPosition(g.W / 2.0, g.H / 2.0);
}

void MenuScene::destroy(const engine::SceneEvent& e) { app_.removeAll(*e.view); }

void MenuScene::dumpState(nlohmann::json& out) const { out["background"] = background_; }

}  // namespace game
