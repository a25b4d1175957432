/*
 * Fills the app with its menu, table, practice, bot, tutorial and arcade scenes through one
 * function per group; only the menu screens receive the online services, which may be null.
 */
#include "game/app/screen_registry.h"

#include "game/modes/arcade_scenes/game_scene3.h"
#include "game/modes/bot_driver/vs_bot_scene.h"
#include "game/modes/practice/practice_scene.h"
#include "game/modes/tutorial/tutorial_scene.h"
#include "game/screens/screens.h"
#include "game/screens/table_screens.h"

namespace game {

void registerScreens(App& app, online::OnlineServices* online) {
  registerMenuScreens(app, online);
  registerTableScreens(app);
  registerPracticeScene(app);
  registerVsBotScenes(app);
  registerTutorialScene(app);
  registerArcadeScenes(app);
}

}  // namespace game
