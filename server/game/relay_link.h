// The game server's own connection to the relay: authenticates with the
// shared secret, then publishes lines on the lobby and status topics.
// Reconnects with back-off; publications made while it is down wait in a
// bounded queue.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/streambuf.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace server::game {

class RelayLink {
 public:
  // Publications still queued after `maxAge` (the relay was down) are dropped:
  // a pairing announced that late is of no use to anyone.
  RelayLink(boost::asio::io_context& ctx, std::string host, uint16_t port, std::string secret,
            std::chrono::milliseconds maxAge = std::chrono::seconds(30));
  ~RelayLink();

  void start();
  void stop();

  // Queues "cmd=publish&topic=T&message=M". Thread-safe. `message` must not
  // hold a line end (JSON text from the encoder never does).
  void publish(const std::string& topic, const std::string& message);

  bool authenticated() const { return authed_.load(); }

  static constexpr std::size_t kMaxQueued = 10000;

 private:
  void connect();
  void onConnected();
  void readAuth();
  void readLoop();
  void writeNext();
  void fail(const char* what, const boost::system::error_code& ec);

  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer retry_;
  boost::asio::streambuf in_;
  std::string host_;
  uint16_t port_;
  std::string secret_;
  std::chrono::milliseconds maxAge_;
  struct Pending {
    std::string line;
    std::chrono::steady_clock::time_point queuedAt;
  };
  std::deque<Pending> queue_;
  std::string authLine_;
  bool writing_ = false;
  bool stopped_ = false;
  int backoffMs_ = 250;
  std::atomic<bool> authed_{false};
};

}  // namespace server::game
