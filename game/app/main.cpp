// pool: the game. Runs in a window, or headless with --script for testers and
// the test suite. Besides the engine's options it takes
//   --set NAME=VALUE   fix a global before the first scene (defaultPracticeMode,
//                      defaultOLMode, currStage, currLevel, achievementIndex)
#include <memory>

#include "engine/automation/app.h"
#include "engine/backend/engine.h"
#include "game/online/client/online_services.h"
#include "game/screens/screens.h"
#include "game/shell/app.h"

int main(int argc, char** argv) {
  std::unique_ptr<game::App> app;
  std::unique_ptr<game::online::OnlineServices> online;
  const int rc = engine::runApp(argc, argv, [&app, &online](engine::Engine& engine) {
    app = std::make_unique<game::App>(engine);
    online = game::online::installOnline(*app);
    game::registerScreens(*app);
    app->start();
  });
  // runApp has destroyed the engine the app refers to; the process ends now,
  // so the app and its online modules are let go without their destructors.
  (void)online.release();
  (void)app.release();
  return rc;
}
