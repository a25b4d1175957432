#include "game/screens/screens.h"

#include <memory>

#include "engine/backend/engine.h"
#include "game/screens/menu_scene.h"
#include "game/shell/app.h"

namespace game {

void registerScreens(App& app) {
  app.engine().scenes().registerScene("menuScene", [&app] { return std::make_unique<MenuScene>(app); });
}

}  // namespace game
