#pragma once
// The game binary driven line by line through its script pipe, for runs
// that wait on real servers in wall time; each dump comes back as one JSON
// line. Killed when destroyed. The target defines POOL_BIN.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/temp_dir.h"

namespace promo_test {

using nlohmann::json;
namespace fs = std::filesystem;

class Game {
 public:
  Game(const fs::path& dir, const fs::path& config) : err_(dir / "err.txt") {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      if (FILE* f = std::fopen(err_.c_str(), "w")) dup2(fileno(f), 2);
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      const std::string data = (dir / "data").string(), cfg = config.string();
      execl(POOL_BIN, POOL_BIN, "--headless", "--script", "-", "--seed", "3", "--screen", "1136x640", "--data-dir",
            data.c_str(), "--config", cfg.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  ~Game() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Runs the commands, then dumps; a process that ended gives null.
  json dumpAfter(const std::string& lines) {
    std::fputs((lines + "dump\n").c_str(), to_);
    std::fflush(to_);
    char* buf = nullptr;
    size_t cap = 0;
    const ssize_t n = getline(&buf, &cap, from_);
    json d = n > 0 ? json::parse(std::string(buf, static_cast<size_t>(n))) : json();
    std::free(buf);
    return d;
  }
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
  std::string errors() const { return test_support::readText(err_); }

 private:
  fs::path err_;
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

// The addresses handed to the system's opener, as the dump lists them.
inline std::vector<json> openedUrls(const json& dump) {
  std::vector<json> out;
  for (const json& c : dump["calls"])
    if (c["service"] == "system" && c["call"] == "openURL") out.push_back(c["args"]);
  return out;
}

}  // namespace promo_test
