#pragma once
// A started game in process (headless engine, the app with a scratch data
// directory and a probe that nobody answers) and helpers that drive the
// table scenes through touches, as a player would.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/automation/driver.h"
#include "engine/backend/engine.h"
#include "game/modes/practice/practice_scene.h"
#include "game/app/screen_registry.h"
#include "game/shell/app.h"
// By relative path: other test folders include this header without linking
// test_support.
#include "../support/loopback.h"
#include "../support/temp_dir.h"

namespace tv {

namespace fs = std::filesystem;

// Scratch directories of these tests are named pool-table-view-XXXXXX.
struct TempDir : test_support::TempDir {
  TempDir() : test_support::TempDir("pool-table-view") {}
};

using test_support::closedPort;

// Settings that keep start-up off the network: the probe fails at once.
inline std::string offlineSettings() {
  return nlohmann::json{{"connectivityProbeUrl", "http://127.0.0.1:" + std::to_string(closedPort()) + "/"},
                        {"connectivityProbeTimeoutMs", 200}}
      .dump();
}

inline engine::EngineConfig headless() {
  engine::EngineConfig c;
  c.headless = true;
  c.screenWidth = 1136;
  c.screenHeight = 640;
  return c;
}

// The game started and standing in the practice scene.
struct Game {
  TempDir dir;
  engine::Engine engine{headless()};
  std::unique_ptr<game::App> app;

  explicit Game(int practiceBalls = 15) {
    game::AppOptions o;
    o.dataDir = dir.path / "data";
    o.configFile = dir.write("config.json", offlineSettings());
    o.log = [](const std::string&) {};
    app = std::make_unique<game::App>(engine, o);
    game::registerScreens(*app);
    app->start();
    auto& hooks = engine.automation();
    if (hooks.pressAlertButton) hooks.pressAlertButton("OK");  // the no-network alert
    app->g().defaultPracticeMode = practiceBalls;
    engine.scenes().gotoScene("practiceScene");
    frames(2);
  }
  ~Game() = default;

  void frames(int n) { engine.runFrames(n); }
  void touch(engine::TouchPhase ph, double x, double y) {
    engine.queueTouch(ph, 0, x, y);
    frames(1);
  }
  void tap(double x, double y) {
    touch(engine::TouchPhase::Began, x, y);
    touch(engine::TouchPhase::Ended, x, y);
  }
  void press(const engine::DisplayObject& o) {
    const auto b = o.contentBounds();
    tap(b.x + b.width / 2, b.y + b.height / 2);
  }
  game::PracticeScene& practice() { return *static_cast<game::PracticeScene*>(engine.scenes().scene("practiceScene")); }
  // Slider pressed in its middle and released at content x (anywhere: the
  // slider keeps the touch).
  void slide(double x) {
    const auto* s = practice().powerSlider();
    touch(engine::TouchPhase::Began, s->x(), s->y());
    touch(engine::TouchPhase::Ended, x, s->y());
  }
  // Frames until the table has come to rest (at most maxFrames).
  int untilRest(int maxFrames = 60 * 60) {
    int n = 0;
    while (!practice().touchIsAvailable && n < maxFrames) {
      frames(1);
      ++n;
    }
    return n;
  }
};

}  // namespace tv
