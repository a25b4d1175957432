#pragma once
// The game started in-process, headless, standing in gameScene or
// gameScene2, with helpers to arrange the table and let the frame run.
#include <string>

#include "engine/backend/engine.h"
#include "fixture.h"  // the table view tests' TempDir and offline settings
#include "game/table/sim/table.h"
#include "game/modes/bot_driver/vs_bot_scene.h"
#include "game/modes/rules/eight_ball.h"
#include "game/modes/rules/nine_ball.h"
#include "game/app/screen_registry.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"

namespace vb {

template <class State>
struct BotGame {
  tv::TempDir dir;
  engine::Engine engine{tv::headless()};
  std::unique_ptr<game::App> app;
  std::string name;

  explicit BotGame(std::string sceneName) : name(std::move(sceneName)) {
    game::AppOptions o;
    o.dataDir = dir.path / "data";
    o.configFile = dir.write("config.json", tv::offlineSettings());
    o.log = [](const std::string&) {};
    app = std::make_unique<game::App>(engine, o);
    game::registerScreens(*app);
    app->start();
    auto& hooks = engine.automation();
    if (hooks.pressAlertButton) hooks.pressAlertButton("OK");
    engine.scenes().gotoScene(name);
    frames(2);
  }
  ~BotGame() = default;

  game::VsBotScene<State>& scene() { return *static_cast<game::VsBotScene<State>*>(engine.scenes().scene(name)); }
  const State& rules() { return scene().rulesState(); }
  // These frames run on the classic table (the record chooses no other).
  game::table::Table& table() { return dynamic_cast<game::table::Table&>(scene().table()); }
  void frames(int n) { engine.runFrames(n); }
  void backKey() {
    engine.events().dispatch(std::string(game::BACK_TO_PREV_SCENE_EVENT));
    frames(1);
  }

  // Aims the stick at `deg` and lets go of the slider at `power` (0..1).
  void strike(double deg, double power) {
    scene().setCueAngle(deg);
    ASSERT_TRUE(scene().userStrike(power));
  }
  // Runs frames while `cond` is false, at most maxFrames; returns whether it came.
  template <class F>
  bool until(F cond, int maxFrames = 60 * 60) {
    for (int i = 0; i < maxFrames; ++i) {
      if (cond()) return true;
      frames(1);
    }
    return cond();
  }
  game::table::Point pocket(int i) { return table().geometry().pocket(i).centre; }
};

}  // namespace vb
