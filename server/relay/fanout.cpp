/*
 * Keeps, per hashed shard, a map from topic to attached loop numbers; attach and detach edit a
 * topic's list and publish walks it under the same lock.
 */
#include "relay/fanout.h"

#include <algorithm>

namespace server::relay {

// Zero shards becomes one, because shardOf takes the hash modulo the shard count.
LocalFanout::LocalFanout(Deliver deliver, std::size_t shards)
    : deliver_(std::move(deliver)), shards_(shards ? shards : 1) {}

LocalFanout::Shard& LocalFanout::shardOf(const std::string& topic) {
  return shards_[std::hash<std::string>{}(topic) % shards_.size()];
}

void LocalFanout::attach(std::size_t loop, const std::string& topic) {
  Shard& s = shardOf(topic);
  std::lock_guard lock(s.mutex);
  auto& loops = s.loops[topic];
  // A loop listed twice would be handed each publication twice.
  if (std::find(loops.begin(), loops.end(), loop) == loops.end()) loops.push_back(loop);
}

void LocalFanout::detach(std::size_t loop, const std::string& topic) {
  Shard& s = shardOf(topic);
  std::lock_guard lock(s.mutex);
  auto it = s.loops.find(topic);
  if (it == s.loops.end()) return;
  auto& loops = it->second;
  loops.erase(std::remove(loops.begin(), loops.end(), loop), loops.end());
  if (loops.empty()) s.loops.erase(it);
}

void LocalFanout::publish(PublicationPtr pub) {
  Shard& s = shardOf(pub->topic);
  std::lock_guard lock(s.mutex);
  auto it = s.loops.find(pub->topic);
  // With no loop attached the publication is dropped, not kept for a later attach.
  if (it == s.loops.end()) return;
  for (std::size_t loop : it->second) deliver_(loop, pub);
}

}  // namespace server::relay
