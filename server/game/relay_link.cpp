/*
 * Keeps one TCP connection to the relay and sends queued lines over it in order. An attempt goes
 * through connect(), onConnected() and readAuth(); once the relay accepts, writeNext() drains the
 * queue while readLoop() listens. A network error at any of these stages ends in fail(), which
 * sets a timer for the next connect(). Handlers and posted calls share one strand, so the queue
 * and plain flags need no lock.
 */
#include "relay_link.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include "common/line_codec.h"
#include "common/log.h"

namespace server::game {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// The relay's replies, parsed by the same rules as every other peer's.
std::string field(const std::string& line, std::string_view key) {
  return std::string(server::parseFields(line).getOr(key));
}

// A read may bring in more than one line; getline takes the first and leaves the rest in buf for
// the next read.
std::string takeLine(net::streambuf& buf) {
  std::istream is(&buf);
  std::string line;
  std::getline(is, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

RelayLink::RelayLink(net::io_context& ctx, std::string host, uint16_t port, std::string secret,
                     std::chrono::milliseconds maxAge)
    : strand_(net::make_strand(ctx)),
      socket_(strand_),
      retry_(strand_),
      in_(64 * 1024),
      host_(std::move(host)),
      port_(port),
      secret_(std::move(secret)),
      maxAge_(maxAge) {}

RelayLink::~RelayLink() = default;

void RelayLink::start() {
  net::post(strand_, [this] { connect(); });
}

void RelayLink::stop() {
  net::post(strand_, [this] {
    // Closing the socket aborts pending operations, whose handlers call fail(); this flag stops it
    // from arranging another attempt.
    stopped_ = true;
    boost::system::error_code ec;
    retry_.cancel();
    socket_.close(ec);
  });
}

void RelayLink::publish(const std::string& topic, const std::string& message) {
  std::string line = "cmd=publish&topic=" + topic + "&message=" + message + "\r\n";
  net::post(strand_, [this, line = std::move(line)]() mutable {
    if (queue_.size() >= kMaxQueued) {
      server::log::warn("game", "relay queue full, dropping the oldest publication");
      queue_.pop_front();
    }
    queue_.push_back({std::move(line), std::chrono::steady_clock::now()});
    if (authed_) writeNext();
  });
}

void RelayLink::connect() {
  if (stopped_) return;
  boost::system::error_code ec;
  // Takes a numeric address only, without a name lookup; a bad one would fail every time, so no
  // retry is set.
  auto addr = net::ip::make_address(host_, ec);
  if (ec) {
    server::log::error("game", "bad relay address ", host_);
    return;
  }
  socket_.async_connect(tcp::endpoint(addr, port_), net::bind_executor(strand_, [this](boost::system::error_code e) {
                          if (e) return fail("connect", e);
                          onConnected();
                        }));
}

void RelayLink::onConnected() {
  boost::system::error_code ignore;
  socket_.set_option(tcp::no_delay(true), ignore);
  // A member, since async_write only refers to the bytes and they must outlive this call.
  authLine_ = "cmd=auth&secret=" + secret_ + "\r\n";
  net::async_write(socket_, net::buffer(authLine_),
                   net::bind_executor(strand_, [this](boost::system::error_code e, std::size_t) {
                     if (e) return fail("auth write", e);
                     readAuth();
                   }));
}

void RelayLink::readAuth() {
  net::async_read_until(socket_, in_, '\n',
                        net::bind_executor(strand_, [this](boost::system::error_code e, std::size_t) {
                          if (e) return fail("auth read", e);
                          std::string line = takeLine(in_);
                          if (field(line, "cmd") != "auth") return readAuth();  // not ours
                          if (field(line, "res") != "1") {
                            server::log::error("game", "the relay refused our secret");
                            // A refusal is retried like a network error, with growing waits, as
                            // backoffMs_ resets only on success.
                            return fail("auth", net::error::access_denied);
                          }
                          authed_ = true;
                          backoffMs_ = 250;
                          server::log::info("game", "relay link up");
                          writeNext();
                          readLoop();
                        }));
}

// The pending read also notices a closed connection when there is nothing to publish.
void RelayLink::readLoop() {
  net::async_read_until(socket_, in_, '\n',
                        net::bind_executor(strand_, [this](boost::system::error_code e, std::size_t) {
                          if (e) return fail("read", e);
                          std::string line = takeLine(in_);
                          if (field(line, "cmd") == "error") server::log::warn("game", "relay: ", line);
                          readLoop();
                        }));
}

void RelayLink::writeNext() {
  // One write at a time: overlapping writes could mix their bytes on the socket.
  if (writing_ || !authed_) return;
  auto now = std::chrono::steady_clock::now();
  // Entries are stamped on the strand, so the front is the oldest and the loop can stop early.
  // With the default 30 s, one queued 31 s ago is dropped and one of 29 s is sent.
  while (!queue_.empty() && now - queue_.front().queuedAt > maxAge_) {
    server::log::warn("game", "relay link: dropping a publication queued for over ", maxAge_.count(), " ms");
    queue_.pop_front();
  }
  if (queue_.empty()) return;
  writing_ = true;
  net::async_write(socket_, net::buffer(queue_.front().line),
                   net::bind_executor(strand_, [this](boost::system::error_code e, std::size_t) {
                     writing_ = false;
                     if (e) return fail("write", e);  // the line stays queued for the next link
                     queue_.pop_front();
                     writeNext();
                   }));
}

void RelayLink::fail(const char* what, const boost::system::error_code& ec) {
  bool wasUp = authed_.exchange(false);
  boost::system::error_code ignore;
  socket_.close(ignore);
  // Half a line from the old connection would otherwise be joined to the next one's first reply.
  in_.consume(in_.size());
  if (stopped_) return;
  // Logs the loss of a working link or the first failed attempt; later ones, at 500 ms and up,
  // stay quiet.
  if (wasUp || backoffMs_ == 250) server::log::warn("game", "relay link ", what, ": ", ec.message(), "; retrying");
  // Waits run 250, 500, 1000, 2000, 4000, then 5000 ms. A new expiry cancels a wait still pending,
  // whose handler gets an error and does not connect.
  retry_.expires_after(std::chrono::milliseconds(backoffMs_));
  backoffMs_ = std::min(backoffMs_ * 2, 5000);
  retry_.async_wait(net::bind_executor(strand_, [this](boost::system::error_code e) {
    if (!e) connect();
  }));
}

}  // namespace server::game
