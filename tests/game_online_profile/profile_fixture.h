#pragma once
// The started app in process with its online services and the profile
// overlays, talking to a game server at `gameUrl` (a recording stand-in or
// the real one), driven with the automation's commands.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/backend/engine.h"
#include "game/online/client/online_services.h"
#include "game/online/match/online_match_scene.h"
#include "game/online/profile/profile_overlays.h"
#include "game/app/screen_registry.h"
#include "game/shell/app.h"
#include "app_harness.h"

namespace profile_test {

using nlohmann::json;

struct OnlineApp : test_support::AppHarness {
  std::unique_ptr<game::online::OnlineServices> online;
  std::vector<json> signIns;  // "signInEvent" params

  // `record`: the saved file's text before start-up (empty: first launch).
  // `relayPort` 0: none reachable. `match`: gameScene4 registered too.
  explicit OnlineApp(const std::string& gameUrl, const std::string& record = {}, int relayPort = 0, bool match = false)
      : AppHarness("online-profile") {
    if (!record.empty()) dir.write("data/savedData.json", record);
    const auto cfg = dir.write("config.json", json{{"gameServerUrl", gameUrl},
                                                   {"appWallUrl", gameUrl},
                                                   {"relayHost", "127.0.0.1"},
                                                   {"relayPort", std::to_string(relayPort > 0 ? relayPort : 1)},
                                                   {"connectivityProbeUrl", gameUrl + "/api/online_num.php"}}
                                                  .dump());
    game::AppOptions o = appOptions();
    o.configFile = cfg;
    app = std::make_unique<game::App>(engine, o);
    online = game::online::installOnline(*app);
    game::registerScreens(*app);
    game::registerProfileOverlays(*app, *online);
    if (match) game::registerOnlineMatchScene(*app, *online);
    engine.events().addListener("signInEvent", [this](const json& p) { signIns.push_back(p); });
    app->start();
    run("wait 1500");
  }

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
  bool registered() { return app->g().clientState == game::CLIENT_DEVICE_REGISTERED; }
  void showOverlay(const std::string& name, const json& params = json::object()) {
    engine.scenes().showOverlay(name, {engine::Effect::Fade, 300, true, params});
    run("wait 400");
  }
};

}  // namespace profile_test
