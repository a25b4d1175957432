#pragma once
// The whole offline game in process on a headless screen of a chosen pixel
// size (and device model), for checks of where things land on that screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/backend/engine.h"
#include "engine/display/group.h"
#include "game/app/screen_registry.h"
#include "game/shell/app.h"
#include "app_harness.h"
#include "temp_dir.h"

namespace fit_test {

struct ScreenSize {
  int w, h;
  const char* model;  // "" or "iPad"
  std::string name() const {
    return std::to_string(w) + "x" + std::to_string(h) + (*model ? std::string(" ") + model : "");
  }
};

// Phones, 16:9 and 4:3 screens with and without the tablet rule.
inline const std::vector<ScreenSize>& screenSizes() {
  static const std::vector<ScreenSize> sizes = {{480, 320, ""},   {568, 320, ""},   {1024, 768, ""},    {1136, 640, ""},
                                                {2048, 1536, ""}, {1920, 1080, ""}, {1024, 768, "iPad"}};
  return sizes;
}

inline engine::EngineConfig configFor(const ScreenSize& s) {
  engine::EngineConfig c;
  c.headless = true;
  c.screenWidth = s.w;
  c.screenHeight = s.h;
  c.model = s.model;
  return c;
}

struct Screen {
  test_support::TempDir dir{"pool-visual-fit"};
  engine::Engine engine;
  std::unique_ptr<game::App> app;

  explicit Screen(const ScreenSize& s) : engine(configFor(s)) {
    game::AppOptions o;
    o.dataDir = dir.path / "data";
    o.simulator = true;  // no connectivity probe, no alert
    o.log = [](const std::string&) {};
    app = std::make_unique<game::App>(engine, o);
    game::registerScreens(*app);
    app->start();
    frames(2);
  }
  ~Screen() = default;

  double W() const { return app->g().W; }
  double H() const { return app->g().H; }
  void frames(int n) { engine.runFrames(n); }
  void go(const std::string& scene, int settle = 120) {
    if (engine.scenes().currentSceneName() != scene) engine.scenes().gotoScene(scene);
    frames(settle);
  }
  void overlay(const std::string& name, int settle = 60) {
    engine.scenes().showOverlay(name);
    frames(settle);
    EXPECT_EQ(engine.scenes().overlayName(), name);
  }
  // A tap on the middle of the topmost visible touchable object with this id.
  void press(const std::string& id) {
    engine::DisplayObject* o = test_support::findTopmost(engine.stage().root(), id, true);
    ASSERT_NE(o, nullptr) << "no touchable \"" << id << "\"";
    const engine::Rect b = o->contentBounds();
    engine.queueTouch(engine::TouchPhase::Began, 0, b.x + b.width / 2, b.y + b.height / 2);
    frames(1);
    engine.queueTouch(engine::TouchPhase::Ended, 0, b.x + b.width / 2, b.y + b.height / 2);
    frames(60);
  }
  // The topmost visible object with this id; fails the test when there is none.
  engine::DisplayObject& find(const std::string& id) {
    engine::DisplayObject* o = test_support::findTopmost(engine.stage().root(), id, false);
    if (!o) {
      ADD_FAILURE() << "no visible \"" << id << "\" on " << engine.scenes().currentSceneName();
      static engine::Group none;
      return none;
    }
    return *o;
  }
};

}  // namespace fit_test
