#include "online_tracker.h"

#include <algorithm>

namespace server::game {

namespace {
int64_t secondOf(int64_t ms) { return ms >= 0 ? ms / 1000 : (ms - 999) / 1000; }
}  // namespace

bool OnlineTracker::touch(const std::string& deviceId, int64_t sec) {
  auto [it, fresh] = lastSec_.try_emplace(deviceId, sec);
  if (!fresh) {
    if (it->second >= sec) return false;  // once per second is enough
    it->second = sec;
  }
  order_.emplace_back(sec, deviceId);
  return true;
}

void OnlineTracker::seen(const std::string& deviceId, int64_t nowMs) {
  std::lock_guard lock(mutex_);
  if (touch(deviceId, secondOf(nowMs))) changed_[deviceId] = nowMs;
}

void OnlineTracker::evict(int64_t nowSec) {
  int64_t cutoff = nowSec - windowSeconds_;
  while (!order_.empty() && order_.front().first <= cutoff) {
    auto it = lastSec_.find(order_.front().second);
    if (it != lastSec_.end() && it->second <= cutoff) lastSec_.erase(it);
    order_.pop_front();
  }
}

std::size_t OnlineTracker::count(int64_t nowMs) {
  std::lock_guard lock(mutex_);
  evict(secondOf(nowMs));
  return lastSec_.size();
}

std::vector<std::pair<std::string, int64_t>> OnlineTracker::takeChanged() {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, int64_t>> out(changed_.begin(), changed_.end());
  changed_.clear();
  return out;
}

void OnlineTracker::load(std::vector<std::pair<std::string, int64_t>> seen) {
  std::sort(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; });
  std::lock_guard lock(mutex_);
  for (auto& [device, ms] : seen) touch(device, secondOf(ms));
}

}  // namespace server::game
