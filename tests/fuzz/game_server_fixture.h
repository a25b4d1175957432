#pragma once
// One game server for a fuzz target: SQLite in a scratch directory, no relay,
// one loop. Every `freshEvery` inputs it is replaced by a new one on a new
// database, so a long run's rows and online table do not pile up.
#include <cstdint>
#include <memory>
#include <string>

#include "../support/temp_dir.h"
#include "common/log.h"
#include "game_server.h"

namespace fuzz {

class GameServerFixture {
 public:
  explicit GameServerFixture(int freshEvery) : freshEvery_(freshEvery) {
    server::log::setLevel(server::log::Level::Off);
  }

  server::game::GameServer& server() {
    if (!server_ || ++uses_ >= freshEvery_) restart();
    return *server_;
  }

 private:
  void restart() {
    if (server_) server_->stop();
    server_.reset();
    dir_.reset();
    dir_ = std::make_unique<test_support::TempDir>("pool-fuzz-game");
    server::game::GameServerConfig c;
    c.listenHost = "127.0.0.1";
    c.listenPort = 0;
    c.threads = 1;
    c.relayPort = 0;
    c.dataDir = (dir_->path / "data").string();
    // A fixed clock: the same input gives the same answers.
    server_ = std::make_unique<server::game::GameServer>(c, [] { return int64_t{1'700'000'000'000}; });
    server_->start();
    uses_ = 0;
  }

  int freshEvery_;
  int uses_ = 0;
  std::unique_ptr<test_support::TempDir> dir_;
  std::unique_ptr<server::game::GameServer> server_;
};

}  // namespace fuzz
