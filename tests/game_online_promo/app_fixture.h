#pragma once
// The app in process as main() makes it (headless engine, the online
// services, the menus and the promotion popup) with a scratch documents
// directory and its own settings, driven with the automation's commands.
// Network waits run frames until a condition holds, bounded in wall time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/backend/engine.h"
#include "game/online/client/online_services.h"
#include "game/online/promo/ads_overlay.h"
#include "game/screens/screens.h"
#include "game/shell/app.h"
#include "app_harness.h"

namespace promo_test {

namespace fs = std::filesystem;
using nlohmann::json;

// Calls of the platform log with this service and call name.
inline std::vector<json> callsOf(const json& calls, const std::string& service, const std::string& call) {
  return test_support::callArgs(calls, service, call);
}

struct AppUnderTest : test_support::AppHarness {
  std::unique_ptr<game::online::OnlineServices> online;

  // `settings` overlay the repository's defaults. `simulator`: the
  // development simulator (no connectivity probe). `beforeStart` may put
  // files into the documents directory.
  explicit AppUnderTest(const json& settings, bool simulator = true,
                        const std::function<void(const fs::path& docs)>& beforeStart = {})
      : AppHarness("pool-promo") {
    fs::create_directories(docs());
    if (beforeStart) beforeStart(docs());
    game::AppOptions o = appOptions();
    o.configFile = dir.write("settings.json", settings.dump());
    o.simulator = simulator;
    app = std::make_unique<game::App>(engine, o);
    online = game::online::installOnline(*app);
    game::registerMenuScreens(*app);
    game::online::registerPromoScreens(*app);
    app->start();
  }
  ~AppUnderTest() {
    online.reset();
    app.reset();
  }

  fs::path docs() const { return dir.path / "data"; }

  // Platform calls since the last look.
  json calls() { return engine.callLog().drain(); }

  // Runs frames until pred() holds or realMs of wall time pass.
  bool runUntil(const std::function<bool()>& pred, int realMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine.runFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool settle(int realMs = 10000) {
    return runUntil([this] { return app->http().pending() == 0; }, realMs);
  }
  bool logged(const std::string& line) const {
    for (const auto& l : logLines)
      if (l.find(line) != std::string::npos) return true;
    return false;
  }

  // The topmost visible object with this id.
  engine::DisplayObject* find(const std::string& id) {
    return test_support::findTopmost(engine.stage().root(), id, false);
  }
  // The centre of an object in content units.
  engine::Point centre(const std::string& id) {
    engine::DisplayObject* o = find(id);
    EXPECT_NE(o, nullptr) << id;
    if (o == nullptr) return {-1000, -1000};
    const engine::Rect b = o->contentBounds();
    return {b.x + b.width / 2, b.y + b.height / 2};
  }
  // One touch phase at a content point, through the engine's input.
  void touch(const char* phase, double x, double y) {
    run(std::string("touch ") + phase + " " + std::to_string(x) + " " + std::to_string(y));
  }
};

}  // namespace promo_test
