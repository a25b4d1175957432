#pragma once
// A started app in process (headless engine, the real screens, a scratch
// documents directory), driven with the automation's own commands, and stand-in
// scenes for the tables that the menus lead to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/backend/engine.h"
#include "engine/scene/scene.h"
#include "game/screens/screens.h"
#include "game/shell/app.h"
#include "app_harness.h"

namespace screens_test {

namespace fs = std::filesystem;
using nlohmann::json;

// Scratch directories of these tests are named pool-screens-XXXXXX.
struct TempDir : test_support::TempDir {
  TempDir() : test_support::TempDir("pool-screens") {}
};

inline json readJson(const fs::path& p) {
  std::ifstream in(p);
  return json::parse(in);
}

// Counts its entries; stands for a scene another module builds.
class StandIn : public engine::Scene {
 public:
  explicit StandIn(int& shown) : shown_(shown) {}
  void show(const engine::SceneEvent& e) override {
    if (e.phase == engine::ScenePhase::Did) ++shown_;
  }

 private:
  int& shown_;
};

struct Game : test_support::AppHarness {
  std::map<std::string, int> shown;  // entries of the stand-in scenes

  // `record`: the saved file's text, written before start-up (empty: first launch).
  // `standIns`: scene names registered as stand-ins.
  explicit Game(const std::string& record = {}, const std::vector<std::string>& standIns = {})
      : AppHarness("pool-screens") {
    if (!record.empty()) dir.write("data/savedData.json", record);
    app = std::make_unique<game::App>(engine, appOptions());
    // The menus alone: tables from other modules are stand-ins or absent, so
    // these tests see exactly the scenes they name.
    game::registerMenuScreens(*app);
    for (const auto& name : standIns) {
      shown[name] = 0;
      int& counter = shown[name];
      engine.scenes().registerScene(name, [&counter] { return std::make_unique<StandIn>(counter); });
    }
    app->start();
    run("wait 1500");  // the logo's entrance
  }

  engine::audio::Audio& audio() { return engine.audio(); }

  // The topmost visible object with this id, for calling its listeners
  // directly (past the transition's touch blocker).
  engine::DisplayObject* find(const std::string& id) {
    return test_support::findTopmost(engine.stage().root(), id, true);
  }
  // A whole tap delivered straight to the object's listeners.
  void tapDirect(const std::string& id) {
    engine::DisplayObject* o = find(id);
    ASSERT_NE(o, nullptr) << id;
    const engine::Rect b = o->contentBounds();
    engine::TouchEvent e;
    e.x = e.xStart = b.x + b.width / 2;
    e.y = e.yStart = b.y + b.height / 2;
    e.input = nullptr;  // no touch in progress to focus
    e.target = o;
    e.phase = engine::TouchPhase::Began;
    o->dispatchTouch(e);
    e.phase = engine::TouchPhase::Ended;
    o->dispatchTouch(e);
  }
};

}  // namespace screens_test
