#include "game_process.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace onlinetest {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {
// Give-up budgets stretch for slow builds (sanitizers): POOL_TEST_TIME_SCALE.
std::chrono::milliseconds budget(int realMs) {
  const char* scale = std::getenv("POOL_TEST_TIME_SCALE");
  const double k = scale ? std::atof(scale) : 1.0;
  return std::chrono::milliseconds(static_cast<long long>(realMs * (k >= 1 ? k : 1.0)));
}

// Writes the device's settings, pointing at the servers, and gives its launch arguments.
std::vector<std::string> launchArgs(const RealServers& servers, const fs::path& dir, int seed, int relayPort,
                                    const std::vector<std::string>& extra, const std::string& gameUrl) {
  const fs::path config = dir / "config.json";
  fs::create_directories(dir);
  json settings = servers.gameSettings();
  if (!gameUrl.empty()) settings["gameServerUrl"] = gameUrl;
  if (relayPort != 0) settings["relayPort"] = std::to_string(relayPort);
  std::ofstream(config) << settings.dump();
  // Its own seed gives each device its own id and guest name.
  std::vector<std::string> args{
      "--headless", "--script",     "-", "--seed", std::to_string(seed), "--data-dir", (dir / "data").string(),
      "--config",   config.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}
}  // namespace

Game::Game(const RealServers& servers, const fs::path& dir, int seed, int relayPort, std::vector<std::string> extra,
           const std::string& gameUrl)
    : pipe_(launchArgs(servers, dir, seed, relayPort, extra, gameUrl), dir / "err.txt") {}

// From the main menu through the online button, the login popup's "login"
// (the ball choice follows 400 ms later) and the ball-number overlay.
void openOnlineTable(Game& g, const char* balls) {
  g.send("frames 300\npress online\nframes 30\npress login\nframes 45\npress " + std::string(balls) + "\nframes 40\n");
}

bool runBoth(Game& a, Game& b, json& da, json& db, const std::function<bool()>& pred, int realMs, int frames) {
  const auto end = std::chrono::steady_clock::now() + budget(realMs);
  while (std::chrono::steady_clock::now() < end) {
    const std::string step = "frames " + std::to_string(frames) + "\n";
    da = a.dumpAfter(step);
    db = b.dumpAfter(step);
    if (da.is_null() || db.is_null()) return false;
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool runOne(Game& g, json& d, const std::function<bool()>& pred, int realMs) {
  const auto end = std::chrono::steady_clock::now() + budget(realMs);
  while (std::chrono::steady_clock::now() < end) {
    d = g.dumpAfter("frames 6\n");
    if (d.is_null()) return false;
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace onlinetest
