/*
 * Passes bytes between accepted loopback connections and the upstream port through timed queues,
 * one per direction. A single thread does the work in passes: wait in poll, accept, read what
 * arrived into the queues, then cut expired links or send what is due, and last remove dead links.
 * Links and queues belong to that thread alone; the owning object reaches it only through the
 * atomic upstream port, stop flag and counters.
 */
#include "fault_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <deque>
#include <list>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace soak {

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
  std::string data;
  Clock::time_point due;
};

// One direction of a connection: what came in and is not yet passed on.
struct Lane {
  std::deque<Chunk> queue;
  // Due time of the newest chunk, kept after the queue empties; the zero start holds nothing back.
  Clock::time_point lastDue{};
};

struct Link {
  int client = -1, server = -1;
  Lane up, down;  // client to server, server to client
  Clock::time_point cutAt = Clock::time_point::max();
  bool dead = false;
};

// Drops whatever is still queued. The link stays in the list, marked dead, because the running
// pass still holds pointers to it.
void closeLink(Link& l) {
  if (l.client >= 0) close(l.client);
  if (l.server >= 0) close(l.server);
  l.client = l.server = -1;
  l.dead = true;
}

// Connects while the socket is still blocking, so the result is final on return; only then is it
// made non-blocking for the poll loop. Gives -1 on failure.
int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

}  // namespace

// Binds to port 0, so the kernel picks a free port, which getsockname reads back. The thread
// starts last, once the listening socket is ready for it.
FaultProxy::FaultProxy(int upstreamPort, FaultOptions options) : upstream_(upstreamPort), o_(options) {
  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listenFd_, 512) != 0)
    throw std::runtime_error("fault proxy: cannot listen");
  socklen_t len = sizeof a;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  fcntl(listenFd_, F_SETFL, fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
  thread_ = std::thread([this] { run(); });
}

// Joins before closing the listening socket, which the thread still uses; poll waits 50 ms at
// most, so the stop flag is soon seen.
FaultProxy::~FaultProxy() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  close(listenFd_);
}

void FaultProxy::run() {
  std::mt19937 rng(o_.seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::list<Link> links;
  auto delay = [&] {
    // With delay 200 and jitter 100, a draw of 0.25 gives 200 - 0.5 * 100 = 150 ms. The floor of 0
    // matters when jitter exceeds the delay.
    const double ms = std::max(0.0, o_.delayMs + (unit(rng) * 2 - 1) * o_.jitterMs);
    return std::chrono::microseconds(static_cast<long long>(ms * 1000));
  };
  auto lifetime = [&] {
    if (o_.dropMeanS <= 0) return Clock::time_point::max();
    // Exponentially distributed: with a mean of 90 s, a draw of 0.5 gives about 62 s. The draw
    // stays below 1, so the logarithm never gets 0.
    const double s = -std::log(1 - unit(rng)) * o_.dropMeanS;
    return Clock::now() + std::chrono::milliseconds(static_cast<long long>(s * 1000));
  };
  // Takes what `from` has into `lane`, due after the delay (and in order).
  auto take = [&](int from, Lane& lane) {
    char buf[16384];
    const ssize_t n = read(from, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
    if (n < 0) return true;
    Clock::time_point due = Clock::now() + delay();
    if (o_.lossRate > 0 && unit(rng) < o_.lossRate) {
      due += std::chrono::milliseconds(static_cast<long long>(o_.stallMs));
      ++stalls_;
    }
    // A stalled chunk holds back those behind it: if it is due at 1200 ms, one that would be due
    // at 250 ms waits until 1200 too.
    due = std::max(due, lane.lastDue);
    lane.lastDue = due;
    lane.queue.push_back({std::string(buf, static_cast<std::size_t>(n)), due});
    return true;
  };
  auto give = [&](int to, Lane& lane) {
    const auto now = Clock::now();
    while (!lane.queue.empty() && lane.queue.front().due <= now) {
      Chunk& c = lane.queue.front();
      // Without MSG_NOSIGNAL, a peer that has gone would raise SIGPIPE. After a partial send the
      // rest stays at the front for a later pass.
      const ssize_t n = send(to, c.data.data(), c.data.size(), MSG_NOSIGNAL);
      if (n < 0) return errno == EAGAIN || errno == EINTR;
      c.data.erase(0, static_cast<std::size_t>(n));
      if (!c.data.empty()) return true;
      lane.queue.pop_front();
    }
    return true;
  };
  while (!stop_) {
    // Both vectors run in parallel: entry 0 is the listener, without an owner, then two entries
    // per link.
    std::vector<pollfd> fds{{listenFd_, POLLIN, 0}};
    std::vector<Link*> owners{nullptr};
    auto next = Clock::now() + std::chrono::milliseconds(50);
    for (Link& l : links) {
      const short upOut = !l.up.queue.empty() ? POLLOUT : 0, downOut = !l.down.queue.empty() ? POLLOUT : 0;
      fds.push_back({l.client, static_cast<short>(POLLIN | downOut), 0});
      owners.push_back(&l);
      fds.push_back({l.server, static_cast<short>(POLLIN | upOut), 0});
      owners.push_back(&l);
      if (!l.up.queue.empty()) next = std::min(next, l.up.queue.front().due);
      if (!l.down.queue.empty()) next = std::min(next, l.down.queue.front().due);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait, 0, 50)));
    if (fds[0].revents & POLLIN) {
      for (;;) {
        const int c = accept(listenFd_, nullptr, nullptr);
        if (c < 0) break;
        const int s = connectTo(upstream_);
        if (s < 0) {
          close(c);
          continue;
        }
        const int one = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fcntl(c, F_SETFL, fcntl(c, F_GETFL) | O_NONBLOCK);
        Link l;
        l.client = c;
        l.server = s;
        l.cutAt = lifetime();
        // A std::list keeps the pointers in owners valid here. The new link is first polled in the
        // next pass.
        links.push_back(std::move(l));
        ++connections_;
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      Link& l = *owners[i];
      // The link's other entry may have closed it earlier in this loop.
      if (l.dead) continue;
      const bool isClient = fds[i].fd == l.client;
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
        if (!take(fds[i].fd, isClient ? l.up : l.down)) closeLink(l);
    }
    const auto now = Clock::now();
    for (Link& l : links) {
      if (l.dead) continue;
      // Checked before sending, so chunks due by now are lost with the link. Only these cuts count
      // as drops, not links ended by a peer.
      if (now >= l.cutAt) {
        ++drops_;
        closeLink(l);
        continue;
      }
      if (!give(l.server, l.up) || !give(l.client, l.down)) closeLink(l);
    }
    links.remove_if([](const Link& l) { return l.dead; });
  }
  for (Link& l : links) closeLink(l);
}

}  // namespace soak
