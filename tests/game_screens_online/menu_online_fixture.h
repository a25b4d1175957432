#pragma once
// The started app in process with its online services (headless engine, the
// real menus, a scratch documents directory and a settings file pointing
// at a game server on loopback), driven with the automation's commands.
// Overlays built elsewhere can be stood in for by scenes that record what
// they were opened with.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/backend/engine.h"
#include "engine/scene/scene.h"
#include "game/online/client/online_services.h"
#include "game/online/profile/profile_overlays.h"
#include "game/online/promo/ads_overlay.h"
#include "game/screens/screens.h"
#include "game/shell/app.h"
#include "app_harness.h"

namespace menu_online_test {

namespace fs = std::filesystem;
using nlohmann::json;

// Records every showing with its params.
class StandInOverlay : public engine::Scene {
 public:
  explicit StandInOverlay(std::vector<json>& shown) : shown_(shown) {}
  void show(const engine::SceneEvent& e) override {
    if (e.phase == engine::ScenePhase::Will) shown_.push_back(e.params);
  }

 private:
  std::vector<json>& shown_;
};

struct GameSetup {
  std::string record = {};                            // savedData.json before start-up; empty: first launch
  std::string gameServerUrl = {};                     // empty: no online services at all
  std::vector<std::string> standIns = {};             // overlay names registered as recording stand-ins
  std::map<std::string, std::string> documents = {};  // extra files in the documents directory
  bool realOverlays = false;       // the profile overlays and the promotion popup themselves (needs gameServerUrl)
  std::string facebookAppId = {};  // empty: not set
};

struct Game : test_support::AppHarness {
  std::unique_ptr<game::online::OnlineServices> online;
  std::map<std::string, std::vector<json>> shown;  // stand-in overlay -> params of each showing

  explicit Game(const GameSetup& s = {}) : AppHarness("pool-menu-online") {
    if (!s.record.empty()) dir.write("data/savedData.json", s.record);
    for (const auto& [name, content] : s.documents) dir.write("data/" + name, content);
    game::AppOptions o = appOptions();
    if (!s.gameServerUrl.empty()) {
      o.configFile = dir.write(
          "config.json",
          json{{"gameServerUrl", s.gameServerUrl}, {"appWallUrl", s.gameServerUrl}, {"facebookAppId", s.facebookAppId}}
              .dump());
    }
    app = std::make_unique<game::App>(engine, o);
    if (!s.gameServerUrl.empty()) online = game::online::installOnline(*app);
    game::registerMenuScreens(*app, online.get());
    if (s.realOverlays && online) {
      game::registerProfileOverlays(*app, *online);
      game::online::registerPromoScreens(*app);
    }
    for (const auto& name : s.standIns) {
      std::vector<json>& list = shown[name];
      engine.scenes().registerScene(name, [&list] { return std::make_unique<StandInOverlay>(list); });
    }
    app->start();
    run("wait 1500");  // the logo's entrance
  }

  std::string overlay() { return engine.scenes().overlayName(); }

  // Frames, with a little real time for the network, until pred holds.
  bool runUntil(const std::function<bool()>& pred, int realMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (std::chrono::steady_clock::now() < end) {
      engine.runFrames(1);
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // The platform calls of one service and call name since the last dump.
  static json callsOf(const json& dump, const std::string& service, const std::string& call) {
    return test_support::callArgs(dump["calls"], service, call);
  }
};

}  // namespace menu_online_test
