#pragma once
// The game binary driven through its automation on standard input: one
// command a line, and a dump read back whenever the test needs to look, so
// a script can aim at where the balls really are. Bounded: the process is
// killed if it has not ended 30 s after its input closed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "../support/loopback.h"

namespace tut {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "pool-tutorial-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

using test_support::closedPort;

class PoolSession {
 public:
  // Starts the game and brings it to the main menu (the no-network alert
  // answered).
  PoolSession() {
    // A probe address nothing answers: start-up stays off the network.
    const fs::path cfg = dir_.path / "config.json";
    std::ofstream(cfg) << nlohmann::json{
        {"connectivityProbeUrl", "http://127.0.0.1:" + std::to_string(closedPort()) + "/"},
        {"connectivityProbeTimeoutMs",
         200}}.dump();
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      const std::string err = (dir_.path / "stderr.txt").string();
      const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 2);
      ::close(in[1]);
      ::close(out[0]);
      ::setenv("SDL_VIDEODRIVER", "dummy", 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      const std::string data = (dir_.path / "data").string(), config = cfg.string();
      ::execl(POOL_BIN, POOL_BIN, "--headless", "--script", "-", "--data-dir", data.c_str(), "--config", config.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toGame_ = ::fdopen(in[1], "w");
    fromGame_ = ::fdopen(out[0], "r");
    send("wait 300");
    send("alert OK");
  }
  ~PoolSession() { finish(); }
  PoolSession(const PoolSession&) = delete;
  PoolSession& operator=(const PoolSession&) = delete;

  void send(const std::string& line) {
    if (toGame_ == nullptr) throw std::runtime_error("game input closed");
    std::fputs((line + "\n").c_str(), toGame_);
    std::fflush(toGame_);
  }
  nlohmann::json dump() {
    send("dump");
    std::string line;
    for (int c; (c = std::fgetc(fromGame_)) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
    if (line.empty()) throw std::runtime_error("the game ended; its errors: " + errors());
    return nlohmann::json::parse(line);
  }
  nlohmann::json state() { return dump()["state"]; }
  void wait(int ms) { send("wait " + std::to_string(ms)); }
  void press(const std::string& id) { send("press " + id); }
  void touch(const char* phase, double x, double y) {
    send(std::string("touch ") + phase + " " + std::to_string(x) + " " + std::to_string(y));
  }
  // A drag from a to b in `steps` moves, one frame each.
  void drag(double ax, double ay, double bx, double by, int steps = 6) {
    touch("began", ax, ay);
    for (int i = 1; i <= steps; ++i) touch("moved", ax + (bx - ax) * i / steps, ay + (by - ay) * i / steps);
    touch("ended", bx, by);
  }
  // Pressed on the slider and released at this share of its length.
  void slide(const nlohmann::json& st, double power) {
    const auto& s = st["layout"]["slider"];
    const double left = s["left"], width = s["width"], y = s["y"];
    touch("began", left + 2, y);
    touch("moved", left + width * power, y);
    touch("ended", left + width * power, y);
  }
  // Waits (in steps of 250 ms, at most maxMs) until the shot has ended.
  nlohmann::json untilRest(int maxMs = 30000) {
    nlohmann::json st = state();
    for (int t = 0; t < maxMs && !st["touchIsAvailable"].get<bool>(); t += 250) {
      wait(250);
      st = state();
    }
    return st;
  }
  std::string errors() const {
    std::ifstream f(dir_.path / "stderr.txt");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Closes the input; the exit status (-1 when it had to be killed).
  int finish() {
    if (pid_ <= 0) return exit_;
    if (toGame_) std::fclose(toGame_);
    toGame_ = nullptr;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (fromGame_) std::fclose(fromGame_);
    fromGame_ = nullptr;
    pid_ = 0;
    exit_ = status == -1 ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return exit_;
  }

 private:
  TempDir dir_;
  pid_t pid_ = 0;
  FILE* toGame_ = nullptr;
  FILE* fromGame_ = nullptr;
  int exit_ = -1;
};

// The cue-ball state of a dump.
inline const nlohmann::json& cueBall(const nlohmann::json& st) { return st["balls"][0]; }
inline const nlohmann::json& redBall(const nlohmann::json& st) { return st["balls"][1]; }

// The table point to drag to so the cue ball is sent towards (tx, ty): the
// cue lies behind the ball, opposite the direction of travel.
inline std::pair<double, double> aimPoint(const nlohmann::json& st, double tx, double ty) {
  const double cx = cueBall(st)["x"], cy = cueBall(st)["y"];
  const double dx = tx - cx, dy = ty - cy, d = std::hypot(dx, dy);
  return {cx - dx / d * 60, cy - dy / d * 60};
}

// Where the cue ball must meet the red ball to send it into pocket `p`.
inline std::pair<double, double> ghostFor(const nlohmann::json& st, int p) {
  const double rx = redBall(st)["x"], ry = redBall(st)["y"];
  const auto& pk = st["layout"]["pockets"][static_cast<std::size_t>(p)];
  const double px = pk[0], py = pk[1], span = st["layout"]["ballDiameter"];
  const double dx = rx - px, dy = ry - py, d = std::hypot(dx, dy);
  return {rx + dx / d * span, ry + dy / d * span};
}

}  // namespace tut
