// The game server: device registration, names, profiles, pairing, scores,
// push tokens and the promo wall over HTTP, state in SQLite, pairings
// announced through the relay.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game_config.h"
#include "http_types.h"
#include "storage.h"

namespace server::game {

class GameServer {
 public:
  // Wall-clock milliseconds since the epoch; tests inject their own.
  using Clock = std::function<int64_t()>;

  explicit GameServer(GameServerConfig config, Clock clock = {});
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Opens the database, binds, starts the loops and the relay link.
  // Throws std::runtime_error (or boost::system::system_error on bind).
  void start();
  // Stops the loops and the relay link, writes pending last-seen times.
  void stop();

  uint16_t port() const;
  // "HOST:PORT" actually bound.
  std::string listenAddress() const;

  // The server's storage; valid between start() and stop().
  Storage& storage();

  // One request through the router without the network; its writes run on
  // the calling thread.
  HttpResponse handle(const HttpRequest& req);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace server::game
