// How a publication reaches the event loops that have subscribers of its
// topic. The relay keeps subscribers per loop; the fan-out only knows which
// loops want which topics. In-process by default; a multi-node relay puts a
// message bus behind the same interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace server::relay {

// One publication, shared by every queue it sits in.
struct Publication {
  std::string topic;
  std::string line;  // the whole "cmd=publish&topic=...&message=...\r\n" as sent to subscribers
};
using PublicationPtr = std::shared_ptr<const Publication>;

class Fanout {
 public:
  virtual ~Fanout() = default;
  // Loop `loop` gained its first subscriber of `topic` / lost its last one.
  // Called on that loop's thread; publications made after attach returns reach it.
  virtual void attach(std::size_t loop, const std::string& topic) = 0;
  virtual void detach(std::size_t loop, const std::string& topic) = 0;
  // Hands `pub` to every attached loop. Any two publications on one topic
  // reach every loop in the same order, the order of these calls.
  virtual void publish(PublicationPtr pub) = 0;

  // Names ("stat_" + X ownership) and current opponents as seen beyond this
  // process. The relay's own registry decides among its connections; these
  // only add what other relay nodes hold. In-process there is nobody else.
  // `holder` is the relay's id of the connection the name is claimed for.
  //
  // False when another node owns `name`; otherwise it is `holder`'s now.
  virtual bool claimName(const std::string& name, std::uint64_t holder) {
    (void)name;
    (void)holder;
    return true;
  }
  // A claim proven by the name's token: `name` is `holder`'s now, wherever
  // it was held; a holder on another node is told to give it up.
  virtual void takeOverName(const std::string& name, std::uint64_t holder) {
    (void)name;
    (void)holder;
  }
  // Gives `name` up if `holder` still has it.
  virtual void releaseName(const std::string& name, std::uint64_t holder) {
    (void)name;
    (void)holder;
  }
  // True unless `name`, claimed for `holder`, has gone to a claim elsewhere
  // that this node has not heard of yet.
  virtual bool stillHolds(const std::string& name, std::uint64_t holder) {
    (void)name;
    (void)holder;
    return true;
  }
  // `self` (a name this node owns) has "snooker_" + `opponent` subscribed on
  // the same connection, whichever of the two subscriptions came first.
  virtual void setOpponent(const std::string& self, const std::string& opponent) {
    (void)self;
    (void)opponent;
  }
  virtual void clearOpponent(const std::string& self) { (void)self; }
  // True when `name` is owned on another node and its current opponent is `self`.
  virtual bool remoteOpponentIs(const std::string& name, const std::string& self) {
    (void)name;
    (void)self;
    return false;
  }
};

// Fan-out inside one process. Topics are spread over mutex-guarded shards;
// `deliver` is called under the topic's shard lock (that is what keeps the
// per-topic order across publishing threads), so it must only queue the
// publication for the loop, never write to sockets or call back in here.
class LocalFanout final : public Fanout {
 public:
  using Deliver = std::function<void(std::size_t loop, const PublicationPtr& pub)>;
  explicit LocalFanout(Deliver deliver, std::size_t shards = 64);

  void attach(std::size_t loop, const std::string& topic) override;
  void detach(std::size_t loop, const std::string& topic) override;
  void publish(PublicationPtr pub) override;

 private:
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, std::vector<std::size_t>> loops;  // topic -> attached loops
  };
  Shard& shardOf(const std::string& topic);

  Deliver deliver_;
  std::vector<Shard> shards_;
};

}  // namespace server::relay
