/*
 * Counts devices seen within a sliding window. seen() records a device's second in its shard and
 * notes the time for takeChanged(), which hands over and empties those notes; count() evicts
 * expired devices and adds up the shards one lock at a time.
 */
#include "online_tracker.h"

#include <algorithm>
#include <functional>

namespace server::game {

namespace {
// Rounds down below zero too: -1 ms gives second -1, not 0.
int64_t secondOf(int64_t ms) { return ms >= 0 ? ms / 1000 : (ms - 999) / 1000; }
}  // namespace

OnlineTracker::Shard& OnlineTracker::shardOf(const std::string& deviceId) {
  return shards_[std::hash<std::string>{}(deviceId) % kShards];
}

bool OnlineTracker::Shard::touch(const std::string& deviceId, int64_t sec) {
  auto [it, fresh] = lastSec.try_emplace(deviceId, sec);
  if (!fresh) {
    if (it->second >= sec) return false;  // once per second is enough
    it->second = sec;
  }
  order.emplace_back(sec, deviceId);
  return true;
}

void OnlineTracker::seen(const std::string& deviceId, int64_t nowMs) {
  Shard& s = shardOf(deviceId);
  std::lock_guard lock(s.mutex);
  // Keeps the first time within a second: 1200 then 1900 ms stores 1200.
  if (s.touch(deviceId, secondOf(nowMs))) s.changed[deviceId] = nowMs;
}

void OnlineTracker::Shard::evict(int64_t cutoff) {
  while (!order.empty() && order.front().first <= cutoff) {
    auto it = lastSec.find(order.front().second);
    // A device seen at 10 and 25 has two queue entries; cutoff 20 pops the first, but its latest
    // second keeps it counted.
    if (it != lastSec.end() && it->second <= cutoff) lastSec.erase(it);
    order.pop_front();
  }
}

std::size_t OnlineTracker::count(int64_t nowMs) {
  const int64_t cutoff = secondOf(nowMs) - windowSeconds_;
  std::size_t n = 0;
  for (auto& s : shards_) {
    std::lock_guard lock(s.mutex);
    s.evict(cutoff);
    n += s.lastSec.size();
  }
  return n;
}

std::vector<std::pair<std::string, int64_t>> OnlineTracker::takeChanged() {
  std::vector<std::pair<std::string, int64_t>> out;
  for (auto& s : shards_) {
    // Swapped out under the lock, copied after: the requests marking their
    // devices meanwhile don't wait for the copy.
    std::unordered_map<std::string, int64_t> taken;
    {
      std::lock_guard lock(s.mutex);
      taken.swap(s.changed);
    }
    out.insert(out.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
  }
  return out;
}

void OnlineTracker::load(std::vector<std::pair<std::string, int64_t>> seen) {
  // Sorted because evict() stops at the first entry newer than its cutoff. Loaded times aren't
  // marked as changed.
  std::sort(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; });
  for (auto& [device, ms] : seen) {
    Shard& s = shardOf(device);
    std::lock_guard lock(s.mutex);
    s.touch(device, secondOf(ms));
  }
}

}  // namespace server::game
