#pragma once
// The started app in process with its online services and the profile
// overlays, talking to a game server at `gameUrl` (a recording stand-in or
// the real one), driven with the automation's commands.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/automation/driver.h"
#include "engine/backend/engine.h"
#include "game/online/client/online_services.h"
#include "game/online/match/online_match_scene.h"
#include "game/online/profile/profile_overlays.h"
#include "game/screens/screens.h"
#include "game/shell/app.h"
#include "temp_dir.h"

namespace profile_test {

using nlohmann::json;

struct OnlineApp {
  test_support::TempDir dir{"online-profile"};
  engine::Engine engine{config()};
  std::vector<std::string> logLines;
  std::unique_ptr<game::App> app;
  std::unique_ptr<game::online::OnlineServices> online;
  std::ostringstream out, err;
  engine::Driver driver{engine, out, err};
  std::vector<json> signIns;  // "signInEvent" params

  static engine::EngineConfig config() {
    engine::EngineConfig c;
    c.headless = true;
    c.screenWidth = 1136;
    c.screenHeight = 640;
    return c;
  }

  // `record`: the saved file's text before start-up (empty: first launch).
  // `relayPort` 0: none reachable. `match`: gameScene4 registered too.
  explicit OnlineApp(const std::string& gameUrl, const std::string& record = {}, int relayPort = 0,
                     bool match = false) {
    if (!record.empty()) dir.write("data/savedData.json", record);
    const auto cfg = dir.write("config.json", json{{"gameServerUrl", gameUrl},
                                                   {"appWallUrl", gameUrl},
                                                   {"relayHost", "127.0.0.1"},
                                                   {"relayPort", std::to_string(relayPort > 0 ? relayPort : 1)},
                                                   {"connectivityProbeUrl", gameUrl + "/api/online_num.php"}}
                                                  .dump());
    game::AppOptions o;
    o.dataDir = dir.path / "data";
    o.configFile = cfg;
    o.simulator = true;  // no connectivity probe
    o.log = [this](const std::string& l) { logLines.push_back(l); };
    app = std::make_unique<game::App>(engine, o);
    online = game::online::installOnline(*app);
    game::registerScreens(*app);
    game::registerProfileOverlays(*app, *online);
    if (match) game::registerOnlineMatchScene(*app, *online);
    engine.events().addListener("signInEvent", [this](const json& p) { signIns.push_back(p); });
    app->start();
    run("wait 1500");
  }

  void run(const std::string& line) {
    try {
      driver.execute(line);
    } catch (const std::exception& e) {
      ADD_FAILURE() << line << ": " << e.what();
    }
  }
  json dump() { return driver.dump(); }
  // Frames with a little real time between them, for answers from servers.
  // `alongside` runs too (another device's loop).
  bool runUntil(const std::function<bool()>& pred, int realMs = 10000, const std::function<void()>& alongside = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (std::chrono::steady_clock::now() < end) {
      engine.runFrames(2);
      if (alongside) alongside();
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Taps the open overlay's text field, which takes the keyboard focus.
  void tapField() {
    const json f = dump()["overlayState"]["field"];
    run("tap " + std::to_string(f["x"].get<double>()) + " " + std::to_string(f["y"].get<double>()));
  }
  bool registered() { return app->g().clientState == game::CLIENT_DEVICE_REGISTERED; }
  void showOverlay(const std::string& name, const json& params = json::object()) {
    engine.scenes().showOverlay(name, {engine::Effect::Fade, 300, true, params});
    run("wait 400");
  }
  json savedFile() { return json::parse(test_support::readText(dir.path / "data" / "savedData.json")); }
};

}  // namespace profile_test
