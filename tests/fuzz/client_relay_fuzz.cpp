// The online client's decoding of what the servers send: the first input
// line is the game server's answer to the battle search, the rest is what
// the relay then sends on the connection the client opened, after which the
// relay end closes. Both ends are stand-ins on loopback sockets, so the
// client runs as in the game: its HTTP client, its socket and its reader.
// Opponent messages must reach the game only as JSON objects, the client
// must write only whole command lines, and it must drop a relay connection
// that has closed.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/event_bus.h"
#include "engine/core/loop.h"
#include "engine/core/timers.h"
#include "engine/net/http.h"
#include "fuzz_support.h"
#include "game/online/client/client.h"
#include "game/shell/constants.h"
#include "game/shell/globals.h"
#include "stub_http.h"

namespace {

using nlohmann::json;

void checkCommands(std::string_view sent) {
  while (!sent.empty()) {
    auto lf = sent.find('\n');
    fuzz::check(lf != std::string_view::npos, "command without a line end", sent);
    std::string_view line = sent.substr(0, lf + 1);
    fuzz::check(line.size() >= 6 && line.substr(0, 4) == "cmd=" && line[line.size() - 2] == '\r',
                "malformed command line", line);
    fuzz::check(line.substr(0, line.size() - 2).find('\r') == std::string_view::npos, "CR inside a command", line);
    sent.remove_prefix(lf + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Left running: the process ends with the fuzzer.
  static fuzz::StubHttp* http = new fuzz::StubHttp([](const std::string&) { return std::string(); });
  static fuzz::Listener* relay = new fuzz::Listener;

  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto nl = in.find('\n');
  const std::string battleAnswer(in.substr(0, nl));
  http->setAnswer([battleAnswer](const std::string&) { return battleAnswer; });
  const std::string_view relayBytes = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);

  engine::Loop loop;
  engine::EventBus bus;
  engine::Timers timers{[&loop] { return loop.nowMs(); }};
  engine::net::HttpClient httpClient{&loop};
  game::Globals g;
  loop.addStageHook(engine::FrameStage::Timers, [&timers](double) { timers.update(); });
  g.settings.gameServerUrl = http->url();
  g.IP = "127.0.0.1";
  g.PORT = std::to_string(relay->port());
  g.myDeviceID = "fuzz-device";
  std::vector<json> events;
  bus.addListener(std::string(game::online::CLIENT_EVENT), [&events](const json& p) { events.push_back(p); });
  game::online::ClientHost host{loop,
                                bus,
                                timers,
                                httpClient,
                                g,
                                [](const std::string&) {},
                                [](std::int64_t, std::int64_t) { return std::int64_t{4242}; }};
  host.lobbyRefreshMs = 0;
  auto client = std::make_unique<game::online::Client>(std::move(host));

  using State = game::online::Client::SearchState;
  client->clientFindPlayer(8);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (client->searchState() == State::Searching) {
    if (std::chrono::steady_clock::now() > deadline) fuzz::fail("the battle answer never arrived");
    httpClient.waitForResult(50);
    loop.runFrame();
  }
  if (client->isSocketOpen()) {
    int fd = relay->accept(5000);
    if (fd < 0) fuzz::fail("the client's relay connection never arrived");
    fuzz::Conn peer(fd);
    peer.send(relayBytes);
    peer.shutdownWrite();
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (client->isSocketOpen()) {
      if (std::chrono::steady_clock::now() > deadline) fuzz::fail("the client kept a closed relay connection");
      loop.runFrame();
      peer.drain();
    }
    peer.readToEnd(5000);
    checkCommands(peer.received());
  }
  for (const json& e : events) {
    const std::string type = e.value("type", "");
    if (type == game::CLIENT_PUBLISH_CONTENTS)
      fuzz::check(e.contains("contents") && e["contents"].is_object(), "opponent message that is not an object",
                  e.dump());
    if (type == game::CLIENT_AVAILABLE_PLAYER_FOUND)
      fuzz::check(!e.value("matchPlayerName", std::string()).empty(), "pairing without an opponent", e.dump());
  }
  client->clientDisconnect();
  return 0;
}
