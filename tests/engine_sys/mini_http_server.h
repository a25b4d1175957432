/*
 * Answers each connection on its own thread so that client tests have a real peer to talk to. The
 * constructor binds and listens, then starts an acceptor thread; that thread hands each accepted
 * socket to a worker, which reads one request, picks an answer by path, sends it and closes the
 * socket. The stop flag is shared by all of these threads, and the destructor sets it and joins
 * them.
 */
#pragma once
// A small HTTP/1.0 server on 127.0.0.1 with a free port, for the client tests.
//   /hello      200 "hello"
//   /echo       200 "<METHOD> <body>"
//   /big        200, 300000 bytes of 'x' with Content-Length
//   /slow       answers after 1500 ms
//   /missing    404
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MiniHttpServer {
 public:
  MiniHttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname then tells which.
    a.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { run(); });
  }
  ~MiniHttpServer() {
    stop_ = true;
    // The acceptor is joined first, so no worker can be added while the list is joined. Workers do
    // not take the mutex, so holding it here cannot block them.
    acceptor_.join();
    std::lock_guard lk(mu_);
    for (auto& t : workers_) t.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms limit lets the loop notice the stop flag when nobody connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::lock_guard lk(mu_);
      workers_.emplace_back([this, c] { serve(c); });
    }
  }

  void serve(int c) {
    std::string req;
    char buf[4096];
    std::size_t headerEnd = std::string::npos;
    std::size_t want = 0;
    for (;;) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) break;
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, static_cast<std::size_t>(n));
      if (headerEnd == std::string::npos && (headerEnd = req.find("\r\n\r\n")) != std::string::npos) {
        const auto cl = req.find("Content-Length: ");
        if (cl != std::string::npos && cl < headerEnd) want = std::stoul(req.substr(cl + 16));
      }
      // The body counts from after the 4-byte blank-line mark; without a length header want is 0
      // and the headers alone suffice.
      if (headerEnd != std::string::npos && req.size() >= headerEnd + 4 + want) break;
    }
    const std::string method = req.substr(0, req.find(' '));
    // With an empty request find gives npos, which wraps to 0 here, so the path is empty and the
    // answer is 404.
    const auto p1 = req.find(' ') + 1;
    const std::string path = req.substr(p1, req.find(' ', p1) - p1);
    const std::string body = headerEnd == std::string::npos ? "" : req.substr(headerEnd + 4);

    int status = 200;
    std::string out;
    if (path == "/hello") {
      out = "hello";
    } else if (path.rfind("/echo", 0) == 0) {
      out = method + " " + path + " " + body;
    } else if (path == "/big") {
      out.assign(300000, 'x');
    } else if (path == "/slow") {
      for (int i = 0; i < 30 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      out = "late";
    } else {
      status = 404;
      out = "not found";
    }
    std::string resp = "HTTP/1.0 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
                       "\r\nContent-Length: " + std::to_string(out.size()) + "\r\nConnection: close\r\n\r\n";
    resp += out;
    std::size_t sent = 0;
    while (sent < resp.size()) {
      // MSG_NOSIGNAL turns a client that has gone away into an error return instead of a SIGPIPE
      // that would end the test process.
      const ssize_t n = ::send(c, resp.data() + sent, resp.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::close(c);
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<std::thread> workers_;
};
