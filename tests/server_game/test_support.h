// Helpers for the game server tests: a server on a free loopback port with an
// injected clock, a blocking HTTP client, raw sockets, and a stand-in relay
// that records what the game server publishes.
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game_server.h"

namespace testsupport {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

struct Answer {
  int status = 0;
  std::string body;
  std::string allow;  // the Allow header, if any
  nlohmann::json json() const { return nlohmann::json::parse(body); }
};

// Percent-encodes a query component.
std::string enc(const std::string& v);
// "/path?k1=v1&k2=v2" with every value encoded, keys in the given order.
std::string url(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query);

// One request on a fresh connection.
Answer request(uint16_t port, const std::string& target, http::verb method = http::verb::get,
               const std::string& body = {});

// A keep-alive connection for several requests in a row.
class Connection {
 public:
  explicit Connection(uint16_t port);
  Answer get(const std::string& target);
  tcp::socket& socket() { return socket_; }

 private:
  net::io_context io_;
  tcp::socket socket_{io_};
  beast::flat_buffer buffer_;
};

// Sends raw bytes and reads until the server closes or `timeout` passes.
// Returns everything read; `closed` tells whether the server closed.
std::string rawExchange(uint16_t port, const std::string& bytes, std::chrono::milliseconds timeout, bool* closed);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Accepts the game server's relay link, answers its auth and records every
// publication, each with the steady time it arrived.
class RecordingRelay {
 public:
  explicit RecordingRelay(std::string secret = "test-secret");
  ~RecordingRelay();
  uint16_t port() const { return port_; }

  struct Line {
    std::string text;
    std::chrono::steady_clock::time_point at;
  };
  // Waits until `n` publications arrived or `timeout` passed.
  std::vector<Line> waitFor(std::size_t n, std::chrono::milliseconds timeout);
  std::vector<std::string> authLines();

 private:
  void serve();
  net::io_context io_;
  tcp::acceptor acceptor_{io_};
  uint16_t port_ = 0;
  std::string secret_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Line> lines_;
  std::vector<std::string> auth_;
};

// A relay that comes up late on a known port: accepts the game server's
// link (the link keeps retrying that port) and answers its auth line with
// success. The auth line stays unread in `buf`.
tcp::socket acceptLateRelayLink(net::io_context& io, uint16_t port, net::streambuf& buf);

// A game server on 127.0.0.1:0 with its own data directory and clock.
class ServerFixture {
 public:
  explicit ServerFixture(server::game::GameServerConfig config = testConfig(), uint16_t relayPort = 0);
  ~ServerFixture();
  static server::game::GameServerConfig testConfig();

  uint16_t port() const { return server_->port(); }
  server::game::GameServer& server() { return *server_; }
  // The injected wall clock, in ms.
  void setNow(int64_t ms) { now_->store(ms); }
  void advance(int64_t ms) { now_->fetch_add(ms); }
  int64_t now() const { return now_->load(); }

  Answer get(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query) {
    return request(port(), url(path, query));
  }

 private:
  TempDir dir_;
  std::shared_ptr<std::atomic<int64_t>> now_;
  std::unique_ptr<server::game::GameServer> server_;
};

}  // namespace testsupport
