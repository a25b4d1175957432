// Test helpers: a real game process driven line by line through its script
// pipe (every dump comes back as one JSON line), and loops that run one or
// two of them against the real servers until a condition holds.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support.h"
#include "../support/pool_pipe.h"

namespace onlinetest {

class Game {
 public:
  // seed gives each device its own id and guest name; relayPort 0: the real
  // relay; extra: more launch arguments (e.g. --set onlineAutoplay=1);
  // gameUrl: another game server for the pairing calls.
  Game(const RealServers& servers, const std::filesystem::path& dir, int seed = 1, int relayPort = 0,
       std::vector<std::string> extra = {}, const std::string& gameUrl = {});
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  void send(const std::string& lines) { pipe_.send(lines); }
  // Runs the commands, then dumps; a process that ended gives null.
  nlohmann::json dumpAfter(const std::string& lines) { return pipe_.dumpAfter(lines); }
  std::string errors() const { return pipe_.errors(); }
  pid_t pid() const { return pipe_.pid(); }

 private:
  test_support::PoolPipe pipe_;
};

// From the main menu through the online button, the login popup's "login"
// and the ball-number overlay.
void openOnlineTable(Game& g, const char* balls);

// Runs `frames` frames on each, in turn, with a little real time for the
// servers, until pred holds; false when a process ended or realMs passed.
bool runBoth(Game& a, Game& b, nlohmann::json& da, nlohmann::json& db, const std::function<bool()>& pred,
             int realMs = 30000, int frames = 6);
bool runOne(Game& g, nlohmann::json& d, const std::function<bool()>& pred, int realMs = 20000);

}  // namespace onlinetest
