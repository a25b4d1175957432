/*
 * Opens TCP connections on non-blocking sockets and cuts the received bytes into lines. connect
 * tries the resolved addresses in turn until one answers; after that receiveLine calls fill to
 * move bytes from the kernel into buffer_ until a line feed, the end of the stream, a time-out or
 * an error settles the result. Waiting for the connection, for input or for room to write goes
 * through pollOne. The end of the stream is remembered in eof_, so complete lines still in buffer_
 * are handed out before Closed is reported.
 */
#include "engine/net/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace engine::net {

namespace {

using Clock = std::chrono::steady_clock;

// A deadline already passed gives 0, which makes poll return at once. A negative number would make
// it wait forever.
int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Gives back poll's own answer: positive when ready, 0 on time-out, negative on failure. A signal
// that interrupts the wait is not reported as a failure.
int pollOne(int fd, short events, int waitMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int rc = ::poll(&p, 1, waitMs);
    if (rc < 0 && errno == EINTR) continue;
    return rc;
  }
}

// Connects one address; the socket stays non-blocking.
int tryConnect(const addrinfo* ai, Clock::time_point deadline, std::string& why) {
  const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
  // EINPROGRESS is the normal answer of a non-blocking connect: the handshake goes on and its
  // outcome is collected below.
  if (errno != EINPROGRESS) {
    why = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  // time_point::max() is connect's mark for no limit. It must become -1 here, because its distance
  // from now in milliseconds does not fit the int of remainingMs.
  const int wait = deadline == Clock::time_point::max() ? -1 : remainingMs(deadline);
  if (pollOne(fd, POLLOUT, wait) <= 0) {
    why = "connect timed out";
    ::close(fd);
    return -1;
  }
  // Becoming writable means that the attempt has ended, not that it succeeded; SO_ERROR holds the
  // real outcome.
  int err = 0;
  socklen_t len = sizeof err;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
  if (err != 0) {
    why = std::strerror(err);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<TcpSocket> TcpSocket::connect(const std::string& host, int port, int timeoutMs, std::string* error) {
  std::string why = "no address";
  if (port <= 0 || port > 65535) {
    if (error) *error = "bad port " + std::to_string(port);
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &res); rc != 0) {
    if (error) *error = std::string("cannot resolve ") + host + ": " + gai_strerror(rc);
    return nullptr;
  }
  // One deadline covers the whole list of addresses, so time spent on a dead first address is
  // missing for the next.
  const auto deadline = timeoutMs > 0 ? Clock::now() + std::chrono::milliseconds(timeoutMs) : Clock::time_point::max();
  int fd = -1;
  // Stops at the first address that connects. When none does, why holds the reason of the last one
  // tried.
  for (const addrinfo* ai = res; ai != nullptr && fd < 0; ai = ai->ai_next) fd = tryConnect(ai, deadline, why);
  ::freeaddrinfo(res);
  if (fd < 0) {
    if (error) *error = why;
    return nullptr;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // short command lines go out at once
  return std::unique_ptr<TcpSocket>(new TcpSocket(fd));
}

TcpSocket::~TcpSocket() { close(); }

void TcpSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

TcpSocket::Status TcpSocket::fill(int waitMs) {
  if (fd_ < 0) return Status::Closed;
  if (eof_) return Status::Closed;
  const int ready = pollOne(fd_, POLLIN, waitMs);
  if (ready < 0) return Status::Error;
  if (ready == 0) return Status::Timeout;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      buffer_.append(buf, static_cast<std::size_t>(n));
      // A short read is taken as the end of what is waiting and saves one more recv. With 5000
      // bytes waiting, a first read of 4096 loops and a second of 904 returns.
      if (static_cast<std::size_t>(n) < sizeof buf) return Status::Ok;
      continue;
    }
    // Still Ok: receiveLine then searches buffer_ once more and reports Closed itself through
    // eof_.
    if (n == 0) {
      eof_ = true;
      return Status::Ok;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Status::Ok;
    return Status::Error;
  }
}

bool TcpSocket::readable(int waitMs) {
  if (buffer_.find('\n') != std::string::npos || eof_) return true;
  if (fd_ < 0) return false;
  return pollOne(fd_, POLLIN, waitMs) > 0;
}

TcpSocket::Line TcpSocket::receiveLine() {
  const auto deadline =
      timeoutMs_ < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs_);
  for (;;) {
    const auto lf = buffer_.find('\n');
    if (lf != std::string::npos) {
      Line l;
      for (std::size_t i = 0; i < lf; ++i)
        if (buffer_[i] != '\r') l.text.push_back(buffer_[i]);
      buffer_.erase(0, lf + 1);
      return l;
    }
    if (fd_ < 0 || eof_) {
      // A moved-from string has an unspecified value, so the clear() that follows is what
      // guarantees the rest is handed out once.
      Line l{Status::Closed, std::move(buffer_)};
      buffer_.clear();
      return l;
    }
    const int wait = timeoutMs_ < 0 ? -1 : remainingMs(deadline);
    const Status s = fill(wait);
    if (s == Status::Timeout || s == Status::Error) {
      Line l{s, std::move(buffer_)};
      buffer_.clear();
      return l;
    }
  }
}

TcpSocket::Status TcpSocket::send(std::string_view data, int writeTimeoutMs) {
  if (fd_ < 0) return Status::Closed;
  const auto deadline = Clock::now() + std::chrono::milliseconds(writeTimeoutMs);
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE; the default SIGPIPE would end the
    // process.
    const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Part of the data may already have gone out when this returns Timeout, so sending the same
      // data again could repeat bytes.
      if (pollOne(fd_, POLLOUT, remainingMs(deadline)) <= 0) return Status::Timeout;
      continue;
    }
    return errno == EPIPE || errno == ECONNRESET ? Status::Closed : Status::Error;
  }
  return Status::Ok;
}

}  // namespace engine::net
