/*
 * Ties each menu scene name to a factory that builds the scene from the app, and adds a dump
 * source for the chosen modes. The factories and the dump source keep a reference to the app, so
 * it must outlive them; only the main menu also receives the online services pointer.
 */
#include "game/screens/screens.h"

#include <memory>

#include "engine/backend/engine.h"
#include "game/screens/ball_num_overlay.h"
#include "game/screens/menu_scene.h"
#include "game/screens/mode_scene.h"
#include "game/screens/store_scene.h"
#include "game/shell/app.h"

namespace game {

void registerMenuScreens(App& app, online::OnlineServices* online) {
  auto& scenes = app.engine().scenes();
  scenes.registerScene("menuScene", [&app, online] { return std::make_unique<MenuScene>(app, online); });
  scenes.registerScene("modeScene", [&app] { return std::make_unique<ModeScene>(app); });
  scenes.registerScene("ballNumOverlay", [&app] { return std::make_unique<BallNumOverlay>(app); });
  scenes.registerScene("storeScene", [&app] { return std::make_unique<StoreScene>(app); });
  // The mode choices live on past the overlay that set them.
  app.engine().automation().addDumpSource("menus", [&app] {
    // Read from the globals on each call, so the dump shows the choices as they stand then.
    return nlohmann::json{{"defaultPracticeMode", app.g().defaultPracticeMode},
                          {"defaultOLMode", app.g().defaultOLMode}};
  });
}

}  // namespace game
