// Cold start of the game to the first drawn frame of the menu, windowed.
//
//   game_startup_bench [--runs N] [--screen WxH]
//
// Needs an X display (bench/game_startup/run.sh starts Xvfb when there is
// none). Each run is a fresh process: the same set-up as the game binary
// (engine::runApp, App, the screens, start-up), with the connectivity probe
// answered by a server on loopback. The child notes the monotonic clock
// after the first frame of the menu has been presented; the figure is that
// minus the moment before the parent spawned it (exec, linking, SDL, the
// window, settings, the whole asset catalogue, the record, the probe).
// Run 1 is a first launch (the record is created); the rest load it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/automation/app.h"
#include "engine/backend/engine.h"
#include "game/app/screen_registry.h"
#include "game/shell/app.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

double monotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

game::App* theApp = nullptr;

// The game's start-up, plus a note of the time once the menu's first frame
// is on screen; then it quits.
int child(int argc, char** argv) {
  std::unique_ptr<game::App> app;
  const int rc = engine::runApp(argc, argv, [&app](engine::Engine& engine) {
    app = std::make_unique<game::App>(engine);
    game::registerScreens(*app);
    std::printf("setup %.3f\n", monotonicMs());
    theApp = app.get();
    app->start();
    // Runs after the engine's own Draw hook, i.e. after the frame was presented.
    engine.loop().addStageHook(engine::FrameStage::Draw, [&engine](double) {
      if (engine.loop().frameCount() != 1) return;
      std::printf("first-frame %.3f scene %s\n", monotonicMs(), engine.scenes().currentSceneName().c_str());
      for (const auto& [step, ms] : theApp->startupTimings()) std::printf("step %.1f %s\n", ms, step.c_str());
      std::fflush(stdout);
      engine.quit();
    });
  });
  (void)app.release();  // the engine is gone; theApp keeps it reachable (see game/app/main.cpp)
  return rc;
}

// Answers every request with a small body, like the game server's online count.
class ProbeServer {
 public:
  ProbeServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        char buf[4096];
        std::string req;
        while (req.find("\r\n\r\n") == std::string::npos) {
          pollfd q{c, POLLIN, 0};
          if (::poll(&q, 1, 1000) <= 0) break;
          const ssize_t n = ::recv(c, buf, sizeof buf, 0);
          if (n <= 0) break;
          req.append(buf, static_cast<std::size_t>(n));
        }
        const std::string resp = "HTTP/1.0 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\n{\"num\":8}";
        (void)::send(c, resp.data(), resp.size(), MSG_NOSIGNAL);
        ::close(c);
        ++answered_;
      }
    });
  }
  ~ProbeServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/online_num.php"; }
  int answered() const { return answered_; }

 private:
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(
          "usage: game_startup_bench [--runs N] [--screen WxH]\n  --runs N       fresh processes to time (default 7); "
          "run 1 is a first launch\n  --screen WxH   window size (default 1136x640)\nCold start to the menu's first "
          "drawn frame; needs a display (run.sh starts Xvfb).\n",
          stdout);
      return 0;
    }
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) {
    argv[1] = argv[0];  // runApp sees the remaining options only
    return child(argc - 1, argv + 1);
  }
  int runs = 7;
  std::string screen = "1136x640";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--screen") == 0) screen = argv[i + 1];
  }
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "no DISPLAY: run bench/game_startup/run.sh, which starts Xvfb\n");
    return 2;
  }

  ProbeServer probe;
  std::string tmpl = (fs::temp_directory_path() / "pool-startup-bench-XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  const fs::path config = dir / "config.json";
  std::ofstream(config) << "{\"connectivityProbeUrl\": \"" << probe.url() << "\"}";
  const fs::path out = dir / "child.txt";

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<double> figures;
  std::vector<double> beforeSetup;  // exec, linking, SDL, the window: before the app's own code
  std::vector<std::pair<std::string, std::vector<double>>> steps;  // per step, every run's ms
  for (int run = 0; run < runs; ++run) {
    std::vector<std::string> args = {
        self, "--child", "--screen", screen, "--data-dir", (dir / "data").string(), "--config", config.string()};
    std::vector<char*> cargv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const double t0 = monotonicMs();
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), &fa, nullptr, cargv.data(), environ) != 0) {
      std::fprintf(stderr, "cannot start %s\n", self.c_str());
      return 1;
    }
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double cpuMs = usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 +
                         usage.ru_stime.tv_sec * 1000.0 + usage.ru_stime.tv_usec / 1000.0;
    std::ifstream in(out);
    std::string word, scene;
    double setupAt = 0, at = 0;
    in >> word >> setupAt >> word >> at >> scene >> scene;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || word != "first-frame" || scene != "menuScene") {
      std::fprintf(stderr, "run %d failed (status %d, output \"%s %s\")\n", run + 1, status, word.c_str(),
                   scene.c_str());
      std::error_code ec;
      fs::remove_all(dir, ec);
      return 1;
    }
    figures.push_back(at - t0);
    beforeSetup.push_back(setupAt - t0);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("step ", 0) != 0) continue;
      const auto sp = line.find(' ', 5);
      const std::string name = line.substr(sp + 1);
      auto it = std::find_if(steps.begin(), steps.end(), [&](const auto& p) { return p.first == name; });
      if (it == steps.end()) it = steps.insert(steps.end(), {name, {}});
      it->second.push_back(std::stod(line.substr(5, sp - 5)));
    }
    std::printf("run %d%s: %.1f ms to the first drawn frame of menuScene (process CPU %.1f ms in all)\n", run + 1,
                run == 0 ? " (first launch)" : "", at - t0, cpuMs);
  }
  std::vector<double> later(figures.begin() + (figures.size() > 1 ? 1 : 0), figures.end());
  std::sort(later.begin(), later.end());
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) > 0)
    std::printf("machine load average %.1f (a busy machine stretches every figure)\n", load[0]);
  std::printf("screen %s, %d runs, probe answered %d times on loopback\n", screen.c_str(), runs, probe.answered());
  std::printf("cold start, median of later launches: %.1f ms (min %.1f, max %.1f); target <= 300 ms\n",
              later[later.size() / 2], later.front(), later.back());
  std::sort(beforeSetup.begin(), beforeSetup.end());
  std::printf("start-up steps, median ms:\n  %7.1f  process start, engine and window\n",
              beforeSetup[beforeSetup.size() / 2]);
  for (auto& [name, v] : steps) {
    std::sort(v.begin(), v.end());
    std::printf("  %7.1f  %s\n", v[v.size() / 2], name.c_str());
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
