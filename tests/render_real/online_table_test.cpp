// The online table on the real renderer: a frame paired through the game's
// own relay and game server on this machine, the opponent a bare client.
#include <chrono>
#include <thread>

#include "game/online/client/online_services.h"
#include "game/online/match/online_match_scene.h"
#include "game/online/profile/profile_overlays.h"
#include "game/shell/constants.h"
#include "real_window.h"
#include "support.h"
#include "../support/budget.h"

namespace {

using namespace real_renderer;

TEST(RealRendererOnline, PairedTableAfterItsIntro) {
  onlinetest::RealServers servers;
  std::unique_ptr<game::online::OnlineServices> online;
  test_support::TempDir cfgDir("pool-real-online");
  const fs::path cfg =
      cfgDir.write("config.json", json{{"gameServerUrl", servers.gameUrl()},
                                       {"appWallUrl", servers.gameUrl()},
                                       {"relayHost", "127.0.0.1"},
                                       {"relayPort", std::to_string(servers.relayPort())},
                                       {"connectivityProbeUrl", servers.gameUrl() + "/api/online_num.php"}}
                                      .dump());
  Window win(
      1136, 640, [&](game::AppOptions& o) { o.configFile = cfg; },
      [&](game::App& app) {
        online = game::online::installOnline(app);
        game::registerProfileOverlays(app, *online);
        game::registerOnlineMatchScene(app, *online);
      });
  // The online services go before the window's engine they use.
  struct Drop {
    std::unique_ptr<game::online::OnlineServices>& services;
    ~Drop() { services.reset(); }
  } drop{online};
  onlinetest::Harness peer{servers.gameUrl(), servers.relayPort(), "peer-device", std::string("Bob")};
  // Frames with a little real time between them, for the servers' answers.
  auto until = [&](const std::function<bool()>& pred, int realMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(test_support::budgetMs(realMs));
    while (std::chrono::steady_clock::now() < end) {
      win.engine.runFrames(2);
      peer.frame();
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  win.app->g().existData.userName = "Alice";
  win.app->saveRecord();
  ASSERT_TRUE(until([&] { return win.app->g().clientState == game::CLIENT_DEVICE_REGISTERED; }, 10000))
      << "not registered";
  win.run("goto gameScene4");
  ASSERT_TRUE(until([&] { return online->client().searchState() == game::online::Client::SearchState::Lobby; }, 10000))
      << "no lobby";
  peer.client->clientFindPlayer(8);
  ASSERT_TRUE(until([&] { return win.state()["intro"] == "done"; }, 20000)) << "no frame paired";
  until([] { return false; }, 1500);  // the intro's dimmer fades
  win.expectSameOnBoth("online-table");

  // Our break at full power, with its burst.
  engine::DisplayObject* slider = findObject(win.engine.stage().root(), "powerSlider");
  ASSERT_NE(slider, nullptr);
  const engine::Rect b = slider->contentBounds();
  win.touch("began", b.x + 2, b.y + b.height / 2);
  win.touch("moved", b.x + b.width / 2, b.y + b.height / 2);
  win.touch("ended", b.x + b.width, b.y + b.height / 2);
  until([] { return false; }, 250);
  win.expectSameOnBoth("online-break");
}

}  // namespace
