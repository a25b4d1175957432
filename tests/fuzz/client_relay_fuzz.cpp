// The online client's decoding of what the servers send: the first input
// line is the game server's answer to the battle search, the rest is what
// the relay then sends on the connection the client opened, after which the
// relay end closes. Both servers are stand-ins in process: the answer is
// handed to the client's request as the HTTP client hands one over, and
// the relay connection is a socket pair, read by the client's own reader.
// Opponent messages must reach the game only as JSON objects, the client
// must write only whole command lines, and it must drop a relay connection
// that has closed.
#include <chrono>
#include <functional>
#include <sys/socket.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/event_bus.h"
#include "engine/core/loop.h"
#include "engine/core/timers.h"
#include "engine/net/http.h"
#include "engine/net/tcp_socket.h"
#include "fuzz_support.h"
#include "game/online/client/client.h"
#include "game/shell/constants.h"
#include "game/shell/globals.h"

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
  static engine::net::HttpClient* unused = new engine::net::HttpClient(nullptr);  // every request goes to `get`

  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto nl = in.find('\n');
  const std::string battleAnswer(in.substr(0, nl));
  const std::string_view relayBytes = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);

  engine::Loop loop;
  engine::EventBus bus;
  engine::Timers timers{[&loop] { return loop.nowMs(); }};
  game::Globals g;
  g.settings.gameServerUrl = "http://game.invalid";
  g.IP = "relay.invalid";
  g.PORT = "7000";
  g.myDeviceID = "fuzz-device";
  std::vector<json> events;
  bus.addListener(std::string(game::online::CLIENT_EVENT), [&events](const json& p) { events.push_back(p); });
  std::vector<std::function<void(const engine::net::HttpResponse&)>> asked;
  std::unique_ptr<fuzz::Conn> relay;
  game::online::ClientHost host{loop,
                                bus,
                                timers,
                                *unused,
                                g,
                                [](const std::string&) {},
                                [](std::int64_t, std::int64_t) { return std::int64_t{4242}; }};
  host.lobbyRefreshMs = 0;
  host.get = [&asked](const std::string&, std::function<void(const engine::net::HttpResponse&)> onDone) {
    asked.push_back(std::move(onDone));
  };
  host.connect = [&relay](const std::string&, int, std::string* why) -> std::unique_ptr<engine::net::TcpSocket> {
    if (relay) fuzz::fail("a second relay connection");
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
      *why = "socketpair failed";
      return nullptr;
    }
    relay = std::make_unique<fuzz::Conn>(ends[1]);
    return engine::net::TcpSocket::adopt(ends[0]);
  };
  auto client = std::make_unique<game::online::Client>(std::move(host));

  using State = game::online::Client::SearchState;
  client->clientFindPlayer(8);
  fuzz::check(asked.size() == 1 && client->searchState() == State::Searching, "the search sent no battle request");
  engine::net::HttpResponse answer;
  answer.status = 200;
  answer.body = battleAnswer;
  std::exchange(asked, {}).front()(answer);
  fuzz::check(client->searchState() != State::Searching, "the battle answer left the search open");
  if (client->isSocketOpen()) {
    fuzz::check(relay != nullptr, "an open relay connection that is not ours");
    relay->send(relayBytes);
    relay->shutdownWrite();
    // Everything is in the client's buffer: a few reads reach its end.
    for (int i = 0; i < 1000 && client->isSocketOpen(); ++i) {
      client->pollSocket();
      relay->drain();
    }
    if (client->isSocketOpen()) fuzz::fail("the client kept a closed relay connection");
    if (!relay->readToEnd(5000)) fuzz::fail("the client's end stayed open");
    checkCommands(relay->received());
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
