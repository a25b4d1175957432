#pragma once
// Shared pieces of the start-up tests: a scratch directory, a loopback HTTP
// probe target, a copy of the resources with files left out, and runs of the
// game binary through the automation driver.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "loopback.h"
#include "pool_run.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

// Scratch directories of these tests are named pool-wiring-XXXXXX.
struct TempDir : test_support::TempDir {
  TempDir() : test_support::TempDir("pool-wiring") {}
};

using test_support::closedPort;
using test_support::readText;

// An HTTP target on 127.0.0.1 with a free port. Answer: 200 with a body.
// EmptyBody: 200 without one. Silent: accepts and never says a word.
class ProbeServer {
 public:
  enum class Mode { Answer, EmptyBody, Silent };

  explicit ProbeServer(Mode mode) : mode_(mode) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~ProbeServer() {
    stop_ = true;
    thread_.join();
    for (int c : held_) ::close(c);
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/online_num.php"; }
  int requests() const { return requests_; }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++requests_;
      if (mode_ == Mode::Silent) {
        held_.push_back(c);  // kept open and unanswered until the end
        continue;
      }
      char buf[4096];
      std::string req;
      while (req.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 1000) <= 0) break;
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, static_cast<std::size_t>(n));
      }
      const std::string body = mode_ == Mode::Answer ? "{\"num\":8}" : "";
      const std::string resp =
          "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      (void)::send(c, resp.data(), resp.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  Mode mode_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::vector<int> held_;
  std::thread thread_;
};

// Settings that keep start-up on loopback: the probe goes to `probeUrl`.
inline nlohmann::json testSettings(const std::string& probeUrl) {
  return {{"connectivityProbeUrl", probeUrl}, {"connectivityProbeTimeoutMs", 1000}};
}

// The committed resources, mirrored by symlinks, without `leaveOut`
// (names relative to assets/).
inline fs::path mirrorAssets(const TempDir& d, const std::set<std::string>& leaveOut) {
  const fs::path src = POOL_ASSETS, dst = d.path / "assets";
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    const fs::path rel = fs::relative(e.path(), src);
    if (e.is_directory()) {
      fs::create_directories(dst / rel);
    } else if (!leaveOut.count(rel.generic_string())) {
      fs::create_directories((dst / rel).parent_path());
      fs::create_symlink(e.path(), dst / rel);
    }
  }
  return dst;
}

using test_support::PoolRun;

// Runs build/game/pool headless on `script`; every stdout line is a dump.
inline PoolRun runPool(const TempDir& d, const std::string& script, const std::string& args) {
  return test_support::runPool(d.path, d.write("script.txt", script), args);
}

// The calls of one service in a dump, in order.
inline std::vector<nlohmann::json> callsOf(const nlohmann::json& dump, const std::string& service,
                                           const std::string& call) {
  std::vector<nlohmann::json> out;
  for (const auto& c : dump["calls"])
    if (c["service"] == service && c["call"] == call) out.push_back(c);
  return out;
}
