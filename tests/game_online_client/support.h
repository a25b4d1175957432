// Test helpers: the real servers as child processes on free loopback ports,
// a client harness on its own loop, a recording HTTP server and a raw TCP
// peer standing in for the relay where a test needs to script its bytes.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/event_bus.h"
#include "engine/core/loop.h"
#include "engine/core/timers.h"
#include "engine/net/http.h"
#include "game/online/client/client.h"
#include "game/shell/globals.h"
// By relative path: other test folders build these helpers without linking
// test_support.
#include "../support/loopback.h"
#include "../support/temp_dir.h"

namespace onlinetest {

using nlohmann::json;

// Scratch directories of these tests are named online-client-XXXXXX.
class TempDir {
 public:
  const std::filesystem::path& path() const { return dir_.path; }

 private:
  test_support::TempDir dir_{"online-client"};
};

// A server binary started with --listen 127.0.0.1:0; its port is read from
// the "listening" line. Killed when destroyed.
class ServerProcess {
 public:
  ServerProcess(const std::string& binary, std::vector<std::string> args, const std::filesystem::path& logFile);
  ~ServerProcess();
  std::uint16_t port() const { return port_; }
  void kill();

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// The relay and the game server, the game server linked to the relay.
class RealServers {
 public:
  RealServers();
  std::uint16_t relayPort() const { return relay_->port(); }
  std::uint16_t gamePort() const { return game_->port(); }
  std::string gameUrl() const { return "http://127.0.0.1:" + std::to_string(gamePort()); }
  // A game's settings pointing it at these servers.
  nlohmann::json gameSettings() const {
    return {{"gameServerUrl", gameUrl()},
            {"appWallUrl", gameUrl()},
            {"relayPort", std::to_string(relayPort())},
            {"connectivityProbeUrl", gameUrl() + "/api/online_num.php"},
            {"connectivityProbeTimeoutMs", 1000}};
  }
  const std::filesystem::path& dataDir() const { return data_; }
  // The relay process ends (every connection drops) and, after `downMs`,
  // a new one listens on the same port.
  void restartRelay(int downMs);

 private:
  TempDir dir_;
  std::filesystem::path data_;
  std::unique_ptr<ServerProcess> relay_;
  std::unique_ptr<ServerProcess> game_;
};

using test_support::closedPort;

// One device: its own loop, bus, timers, HTTP client, globals and client.
struct Harness {
  Harness(const std::string& gameUrl, std::uint16_t relayPort, std::string deviceId,
          std::optional<std::string> userName = std::nullopt, double lobbyRefreshMs = 0);
  ~Harness();

  void frame() { loop.runFrame(); }
  // Runs frames until pred() holds or realMs of wall time pass; true when it held.
  bool runUntil(const std::function<bool()>& pred, int realMs = 10000);
  // Runs n frames at once (virtual time only).
  void frames(int n);
  // clientEvent params received so far with this type.
  std::vector<json> eventsOf(std::string_view type) const;
  bool logged(const std::string& text) const;

  engine::Loop loop;
  engine::EventBus bus;
  engine::Timers timers{[this] { return loop.nowMs(); }};
  engine::net::HttpClient http{&loop};
  game::Globals g;
  std::vector<std::string> log;
  std::vector<json> events;
  std::int64_t nextRandom = 4242;
  std::unique_ptr<game::online::Client> client;
};

// Runs frames of several harnesses in turn until pred() holds.
bool runAllUntil(const std::vector<Harness*>& hs, const std::function<bool()>& pred, int realMs = 15000);

// An HTTP/1.1 server on 127.0.0.1:0 that records every request and answers
// from a handler (one request per connection).
class RecordingHttp {
 public:
  struct Reply {
    int status = 200;
    std::string body;
  };
  struct Request {
    std::string method, target, body;
  };
  explicit RecordingHttp(std::function<Reply(const Request&)> handler);
  ~RecordingHttp();
  std::uint16_t port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Request> requests();

 private:
  void serve();
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::function<Reply(const Request&)> handler_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Request> requests_;
  std::thread thread_;
};

// A TCP peer on 127.0.0.1:0 that accepts one connection, records what it
// receives and sends what the test says. Like the relay in a match it
// answers each "keep" (answerKeeps(false): a relay gone silent).
class ScriptedRelay {
 public:
  ScriptedRelay();
  ~ScriptedRelay();
  std::uint16_t port() const { return port_; }
  // Waits (bounded) for the client to connect.
  bool waitConnected(int ms = 5000);
  void send(const std::string& bytes);
  void closeClient();
  // Everything received so far; waits until it holds `needle` or ms pass.
  std::string received(const std::string& needle = {}, int ms = 2000);
  void answerKeeps(bool on) { answerKeeps_ = on; }

 private:
  int listenFd_ = -1;
  std::atomic<bool> answerKeeps_{true};
  std::size_t keepScan_ = 0;
  int clientFd_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::string received_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace onlinetest
