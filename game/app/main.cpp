// pool: the game. Runs in a window, or headless with --script for testers and
// the test suite. Besides the engine's options it takes
//   --set NAME=VALUE   fix a global before the first scene (defaultPracticeMode,
//                      defaultOLMode, currStage, currLevel, achievementIndex,
//                      onlineAutoplay: 1 lets the bot's logic play the local
//                      side of online frames); tablePhysics=classic|pro and
//                      botLevel=easy|normal|hard set the saved record's choice
#include <memory>

#include "engine/automation/app.h"
#include "engine/backend/engine.h"
#include "game/online/client/online_services.h"
#include "game/online/match/online_match_scene.h"
#include "game/online/profile/profile_overlays.h"
#include "game/online/promo/ads_overlay.h"
#include "game/app/screen_registry.h"
#include "game/shell/app.h"

// The app outlives runApp: it refers to the engine runApp has destroyed by the
// time it returns, so it is never destroyed; the process ends right after.
// Not static: the compiler would drop stores nothing reads, and the leak
// checker would then take the app for lost memory.
game::App* theApp = nullptr;
game::online::OnlineServices* theOnline = nullptr;  // same: refers to the app and the engine

constexpr const char* kGameHelp =
    "  --set NAME=VALUE      fix a global before the first scene: defaultPracticeMode, defaultOLMode,\n"
    "                        currStage, currLevel, achievementIndex, onlineAutoplay (1: the bot plays\n"
    "                        the local side of online frames)\n";

int main(int argc, char** argv) {
  std::unique_ptr<game::App> app;
  std::unique_ptr<game::online::OnlineServices> online;
  const int rc = engine::runApp(
      argc, argv,
      [&app, &online](engine::Engine& engine) {
        app = std::make_unique<game::App>(engine);
        online = game::online::installOnline(*app);
        game::registerScreens(*app, online.get());
        game::registerOnlineMatchScene(*app, *online);
        game::registerProfileOverlays(*app, *online);
        game::online::registerPromoScreens(*app);
        app->start();
      },
      "Pool", kGameHelp);
  theOnline = online.release();
  theApp = app.release();
  return rc;
}
