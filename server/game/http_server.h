// HTTP/1.1 server over Boost.Beast: one io_context and one SO_REUSEPORT
// acceptor per thread, so connections never migrate between loops; keep-alive;
// bounded request size and read time; handlers start on the loop thread and
// may answer later from elsewhere.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game_config.h"
#include "http_types.h"

namespace server::game {

class HttpServer {
 public:
  // Called once per answer, from any thread; the answer is sent on the
  // connection's own loop.
  class Respond {
   public:
    Respond() = default;
    // `send` runs on `loop`; without a loop, wherever the answer is given.
    Respond(std::function<void(HttpResponse)> send, boost::asio::any_io_executor loop = {})
        : send_(std::move(send)), loop_(std::move(loop)) {}
    void operator()(HttpResponse out) const;
    // Several answers at once, with one hand-over to each loop rather than
    // one per answer (each hand-over may wake a sleeping loop thread).
    static void all(std::vector<std::pair<Respond, HttpResponse>> answers);

   private:
    std::function<void(HttpResponse)> send_;
    boost::asio::any_io_executor loop_;
  };
  // Runs on the loop thread. It may answer at once or hand the work to
  // another thread and answer from there; the loop goes on serving meanwhile.
  using Handler = std::function<void(HttpRequest, Respond)>;

  HttpServer(int threads, HttpLimits limits, Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds every acceptor (port 0 picks a free one, shared by all loops).
  // Throws boost::system::system_error when the address can't be bound.
  void bind(const std::string& host, uint16_t port);
  uint16_t port() const { return port_; }
  const std::string& host() const { return host_; }

  // Starts the loop threads; returns at once.
  void start();
  // Closes the acceptors and every connection, joins the threads.
  void stop();

  // Loop 0, for work that belongs to the server rather than a connection.
  boost::asio::io_context& mainContext() { return *contexts_.front(); }

 private:
  struct Loop;
  HttpLimits limits_;
  Handler handler_;
  std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
  std::vector<std::unique_ptr<Loop>> loops_;
  std::vector<std::thread> threads_;
  std::string host_;
  uint16_t port_ = 0;
  std::atomic<bool> running_{false};
};

}  // namespace server::game
