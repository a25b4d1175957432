#pragma once
// A TCP proxy on loopback that makes a link look like a poor mobile one:
// every chunk is held back 200 ms ± 100 ms (in order), a lost segment is a
// stall of a second in that direction (what TCP makes of loss), and each
// connection is cut after a random lifetime. The upstream port may change
// while it runs (a relay restarted on a new port); connections made from
// then on go there. Runs on a thread of its own.
#include <atomic>
#include <cstdint>
#include <thread>

namespace soak {

struct FaultOptions {
  double delayMs = 0, jitterMs = 0;  // each chunk: delay ± jitter, uniformly
  double lossRate = 0;               // chunks that stall their direction
  double stallMs = 1000;
  double dropMeanS = 0;  // mean lifetime of a connection; 0: never cut
  std::uint32_t seed = 1;
};

class FaultProxy {
 public:
  FaultProxy(int upstreamPort, FaultOptions options);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  int port() const { return port_; }
  void setUpstream(int port) { upstream_ = port; }
  // Connections cut on purpose, and chunks that stalled.
  long long drops() const { return drops_; }
  long long stalls() const { return stalls_; }
  long long connections() const { return connections_; }

 private:
  void run();
  int listenFd_ = -1, port_ = 0;
  std::atomic<int> upstream_;
  FaultOptions o_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> drops_{0}, stalls_{0}, connections_{0};
  std::thread thread_;
};

}  // namespace soak
