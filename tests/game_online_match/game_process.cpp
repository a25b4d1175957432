#include "game_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace onlinetest {

using nlohmann::json;
namespace fs = std::filesystem;

Game::Game(const RealServers& servers, const fs::path& dir, int seed, int relayPort, std::vector<std::string> extra,
           const std::string& gameUrl) {
  const fs::path config = dir / "config.json";
  fs::create_directories(dir);
  std::ofstream(config) << json{{"gameServerUrl", gameUrl.empty() ? servers.gameUrl() : gameUrl},
                                {"appWallUrl", servers.gameUrl()},
                                {"relayPort", std::to_string(relayPort != 0 ? relayPort : servers.relayPort())},
                                {"connectivityProbeUrl", servers.gameUrl() + "/api/online_num.php"},
                                {"connectivityProbeTimeoutMs", 1000}}
                               .dump();
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    const std::string err = (dir / "err.txt").string();
    if (FILE* f = std::fopen(err.c_str(), "w")) dup2(fileno(f), 2);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string data = (dir / "data").string(), cfg = config.string();
    // Its own seed gives each device its own id and guest name.
    const std::string seedText = std::to_string(seed);
    std::vector<std::string> args{POOL_BIN, "--headless", "--script", "-", "--seed", seedText, "--data-dir", data,
                                  "--config", cfg};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(POOL_BIN, argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  to_ = fdopen(in[1], "w");
  from_ = fdopen(out[0], "r");
  errFile_ = dir / "err.txt";
}
Game::~Game() {
  if (to_) std::fclose(to_);
  if (from_) std::fclose(from_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}
void Game::send(const std::string& lines) {
  std::fputs(lines.c_str(), to_);
  std::fflush(to_);
}
json Game::dumpAfter(const std::string& lines) {
  send(lines + "dump\n");
  char* buf = nullptr;
  size_t cap = 0;
  const ssize_t n = getline(&buf, &cap, from_);
  json d = n > 0 ? json::parse(std::string(buf, static_cast<size_t>(n))) : json();
  std::free(buf);
  return d;
}
std::string Game::errors() const {
  std::ifstream f(errFile_);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// From the main menu through the online button, the login popup's "login"
// (the ball choice follows 400 ms later) and the ball-number overlay.
void openOnlineTable(Game& g, const char* balls) {
  g.send("frames 300\npress online\nframes 30\npress login\nframes 45\npress " + std::string(balls) +
         "\nframes 40\n");
}

bool runBoth(Game& a, Game& b, json& da, json& db, const std::function<bool()>& pred, int realMs, int frames) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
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
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  while (std::chrono::steady_clock::now() < end) {
    d = g.dumpAfter("frames 6\n");
    if (d.is_null()) return false;
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}


}  // namespace onlinetest
