// The opponent's game messages end to end, as the app receives them: the
// app runs in process on a headless engine, paired by a stand-in game server
// with "Bob", whose relay end is a loopback socket. Slow (some inputs a
// second), but it reaches what peer_messages cannot: the online client's
// wiring and the match scene that shows the frame. Every input line is one
// message from Bob (the text after "message="); the match goes on from input
// to input and starts afresh when it has ended. Whatever Bob sends, the app
// must go on running frames and answering the automation.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "../support/temp_dir.h"
#include "engine/automation/driver.h"
#include "engine/backend/engine.h"
#include "fuzz_support.h"
#include "game/online/client/online_services.h"
#include "game/online/match/online_match_scene.h"
#include "game/online/profile/profile_overlays.h"
#include "game/app/screen_registry.h"
#include "game/shell/app.h"
#include "stub_http.h"

namespace {

using nlohmann::json;

std::string answerFor(const std::string& target) {
  if (target.rfind("/api/battle.php", 0) == 0) return R"({"res":1,"battle_uid":"Bob","battle_id":"7","host":"Bob"})";
  if (target.rfind("/api/online_num.php", 0) == 0) return "2";
  if (target.rfind("/api/get_info.php", 0) == 0) return R"({"uid":"Bob","sex":null,"fb":null,"wins":1,"losses":2})";
  if (target.rfind("/api/a.php", 0) == 0) return "[]";
  return "ok";
}

fuzz::StubHttp& http() {
  static auto* h = new fuzz::StubHttp(answerFor);  // left running: the process ends with the fuzzer
  return *h;
}
fuzz::Listener& relay() {
  static auto* l = new fuzz::Listener;
  return *l;
}

engine::EngineConfig headless() {
  engine::EngineConfig c;
  c.headless = true;
  c.screenWidth = 1136;
  c.screenHeight = 640;
  return c;
}

// One started app standing at an online table against Bob.
struct Match {
  test_support::TempDir dir{"pool-fuzz-peer"};
  engine::Engine engine{headless()};
  std::unique_ptr<game::App> app;
  std::unique_ptr<game::online::OnlineServices> online;
  std::ostringstream out, err;
  engine::Driver driver{engine, out, err};
  std::unique_ptr<fuzz::Conn> bob;

  Match() {
    const auto cfg = dir.write("config.json", json{{"gameServerUrl", http().url()},
                                                   {"appWallUrl", http().url()},
                                                   {"relayHost", "127.0.0.1"},
                                                   {"relayPort", std::to_string(relay().port())},
                                                   {"connectivityProbeUrl", http().url() + "/api/online_num.php"}}
                                                  .dump());
    game::AppOptions o;
    o.dataDir = dir.path / "data";
    o.simulator = true;
    o.configFile = cfg;
    o.log = [](const std::string&) {};
    app = std::make_unique<game::App>(engine, o);
    online = game::online::installOnline(*app);
    game::registerScreens(*app, online.get());
    game::registerOnlineMatchScene(*app, *online);
    game::registerProfileOverlays(*app, *online);
    app->start();
    for (const char* step : {"wait 1500", "frames 300", "press online", "frames 30", "press login", "frames 45",
                             "press 8ball", "frames 40"})
      driver.execute(step);
    // The client connects to the relay once the battle answer is in.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!bob && std::chrono::steady_clock::now() < until) {
      driver.execute("frames 2");
      int fd = relay().accept(5);
      if (fd >= 0) bob = std::make_unique<fuzz::Conn>(fd);
    }
    if (!bob) fuzz::fail("the app never connected to the relay");
    while (state().value("intro", "") != "done") {
      if (std::chrono::steady_clock::now() > until) fuzz::fail("the match intro never ended", dump().dump());
      driver.execute("frames 10");
      bob->drain();
    }
  }

  json dump() {
    out.str({});
    driver.execute("dump");
    return json::parse(out.str());
  }
  json state() {
    const json d = dump();
    return d.value("scene", "") == "gameScene4" && d.contains("state") ? d["state"] : json::object();
  }
  bool live() { return bob && !bob->closedByPeer() && dump().value("scene", "") == "gameScene4"; }
};

std::unique_ptr<Match> match;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!match || !match->live()) {
    match.reset();
    match = std::make_unique<Match>();
  }
  std::string_view in(reinterpret_cast<const char*>(data), size);
  while (!in.empty()) {
    auto lf = in.find('\n');
    std::string_view message = in.substr(0, lf);
    in = lf == std::string_view::npos ? std::string_view() : in.substr(lf + 1);
    if (!message.empty() && message.back() == '\r') message.remove_suffix(1);
    match->bob->send("cmd=publish&topic=snooker_Bob&message=" + std::string(message) + "\r\n");
    match->driver.execute("frames 2");
    match->bob->drain();
  }
  match->driver.execute("frames 10");
  // The automation still answers with a whole state.
  const json d = match->dump();
  fuzz::check(d.is_object() && d.contains("scene"), "the app stopped answering", d.dump());
  // FUZZ_VERBOSE=1: the table's state after each input, to see what a message did.
  static const bool verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "%s\n", d.value("state", json::object()).dump().c_str());
  return 0;
}
