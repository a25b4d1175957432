#pragma once
// Loopback helpers for tests that must reach (or fail to reach) a local port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace test_support {

// A loopback port nothing listens on. The socket stays bound (never
// listening) for the whole test process: a port closed again at once can be
// handed to a server another test starts meanwhile, and then something does
// answer there.
inline std::uint16_t closedPort() {
  static const std::uint16_t port = [] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);  // fd is kept open on purpose
  }();
  return port;
}

}  // namespace test_support
