#pragma once
// A stand-in game server for the client-side targets: answers every request
// (one per connection) with what `answer(target)` returns, then closes.
#include <poll.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz_support.h"

namespace fuzz {

class StubHttp {
 public:
  using Answer = std::function<std::string(const std::string& target)>;
  explicit StubHttp(Answer answer) : answer_(std::move(answer)) {
    std::thread([this] { serve(); }).detach();
  }
  std::uint16_t port() const { return listener_.port(); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port()); }
  void setAnswer(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

 private:
  void serve() {
    for (;;) {
      int fd = listener_.accept(-1);
      if (fd < 0) continue;
      Conn c(fd);
      // The request ends at its blank line (a GET has no body).
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (c.received().find("\r\n\r\n") == std::string::npos && !c.closedByPeer() &&
             std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) c.drain();
      }
      const std::string& req = c.received();
      const auto sp = req.find(' ');
      const std::string target = sp == std::string::npos ? "" : req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
      std::string body;
      {
        std::lock_guard lock(mutex_);
        body = answer_(target);
      }
      c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body);
    }
  }
  Listener listener_;
  std::mutex mutex_;
  Answer answer_;
};

}  // namespace fuzz
