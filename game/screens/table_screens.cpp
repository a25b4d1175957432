/*
 * Ties the names of the pause, win, lose, composer and point selection scenes to factories, so
 * that the scene manager can build them by name. Each factory call makes a new scene and uses the
 * app by reference, so the app must outlive the registrations.
 */
#include "game/screens/table_screens.h"

#include <memory>

#include "engine/backend/engine.h"
#include "game/screens/composer_canvas.h"
#include "game/screens/lose_overlay.h"
#include "game/screens/pause_scene.h"
#include "game/screens/win_overlay.h"
#include "game/shell/app.h"
#include "game/table/view/point_sel_overlay.h"

namespace game {

void registerTableScreens(App& app) {
  auto& sm = app.engine().scenes();
  sm.registerScene("pauseScene", [&app] { return std::make_unique<PauseScene>(app); });
  sm.registerScene("winOverlay", [&app] { return std::make_unique<WinOverlay>(app); });
  sm.registerScene("loseOverlay", [&app] { return std::make_unique<LoseOverlay>(app); });
  sm.registerScene("composerCanvas", [&app] { return std::make_unique<ComposerCanvas>(app); });
  sm.registerScene("pointSelOverlay", [&app] { return std::make_unique<PointSelOverlay>(app); });
}

}  // namespace game
