#include "game/screens/screens.h"

#include <memory>

#include "engine/backend/engine.h"
#include "game/modes/arcade_scenes/game_scene3.h"
#include "game/modes/bot_driver/vs_bot_scene.h"
#include "game/modes/practice/practice_scene.h"
#include "game/modes/tutorial/tutorial_scene.h"
#include "game/screens/ball_num_overlay.h"
#include "game/screens/menu_scene.h"
#include "game/screens/mode_scene.h"
#include "game/screens/store_scene.h"
#include "game/screens/table_screens.h"
#include "game/shell/app.h"

namespace game {

void registerScreens(App& app, online::OnlineServices* online) {
  registerMenuScreens(app, online);
  registerTableScreens(app);
  registerPracticeScene(app);
  registerVsBotScenes(app);
  registerTutorialScene(app);
  registerArcadeScenes(app);
}

void registerMenuScreens(App& app, online::OnlineServices* online) {
  auto& scenes = app.engine().scenes();
  scenes.registerScene("menuScene", [&app, online] { return std::make_unique<MenuScene>(app, online); });
  scenes.registerScene("modeScene", [&app] { return std::make_unique<ModeScene>(app); });
  scenes.registerScene("ballNumOverlay", [&app] { return std::make_unique<BallNumOverlay>(app); });
  scenes.registerScene("storeScene", [&app] { return std::make_unique<StoreScene>(app); });
  // The mode choices live on past the overlay that set them.
  app.engine().automation().addDumpSource("menus", [&app] {
    return nlohmann::json{{"defaultPracticeMode", app.g().defaultPracticeMode},
                          {"defaultOLMode", app.g().defaultOLMode}};
  });
}

}  // namespace game
