#pragma once
// The game at the promotion tests' fixed seed and screen, with a wait for a
// condition in wall time.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/pool_pipe.h"

namespace promo_test {

using nlohmann::json;
namespace fs = std::filesystem;

class Game {
 public:
  Game(const fs::path& dir, const fs::path& config)
      : pipe_({"--headless", "--script", "-", "--seed", "3", "--screen", "1136x640", "--data-dir",
               (dir / "data").string(), "--config", config.string()},
              dir / "err.txt") {}
  // Runs the commands, then dumps; a process that ended gives null.
  json dumpAfter(const std::string& lines) { return pipe_.dumpAfter(lines); }
  // Dumps every 100 ms of game time until pred holds, at most 15 s of wall time.
  bool waitFor(json& d, const std::function<bool(const json&)>& pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      d = dumpAfter("wait 100\n");
      if (d.is_null()) return false;
      if (pred(d)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::string errors() const { return pipe_.errors(); }

 private:
  test_support::PoolPipe pipe_;
};

// The args of a dump's platform calls with this service and call name.
inline std::vector<json> dumpCalls(const json& dump, const std::string& service, const std::string& call) {
  std::vector<json> out;
  for (const json& c : dump["calls"])
    if (c["service"] == service && c["call"] == call) out.push_back(c["args"]);
  return out;
}

// The addresses handed to the system's opener, as the dump lists them.
inline std::vector<json> openedUrls(const json& dump) { return dumpCalls(dump, "system", "openURL"); }

}  // namespace promo_test
