// Devices seen recently, counted for online_num.php. Kept in memory so that
// every request can mark its device without a database write; the times are
// written to storage in batches and reloaded on start.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace server::game {

class OnlineTracker {
 public:
  // A device counts while fewer than `windowSeconds` whole seconds have
  // passed since it was last seen.
  explicit OnlineTracker(int windowSeconds) : windowSeconds_(windowSeconds) {}

  void seen(const std::string& deviceId, int64_t nowMs);
  std::size_t count(int64_t nowMs);
  // Devices whose last-seen time changed since the previous call.
  std::vector<std::pair<std::string, int64_t>> takeChanged();
  void load(std::vector<std::pair<std::string, int64_t>> seen);

 private:
  // Devices are spread over shards, each under its own lock: every request
  // of every loop marks its device here, and one table would make them all
  // wait for each other and, each time it grows, for its rehash (tens of
  // milliseconds at a few hundred thousand devices).
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, int64_t> lastSec;   // device -> last second seen
    std::deque<std::pair<int64_t, std::string>> order;  // (second, device), oldest first
    std::unordered_map<std::string, int64_t> changed;   // device -> ms
    // Marks `deviceId` seen in second `sec`; false when it already was then or later.
    bool touch(const std::string& deviceId, int64_t sec);
    void evict(int64_t cutoffSec);
  };
  static constexpr std::size_t kShards = 16;
  Shard& shardOf(const std::string& deviceId);

  const int windowSeconds_;
  std::array<Shard, kShards> shards_;
};

}  // namespace server::game
