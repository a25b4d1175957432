// Fan-out over Redis publish/subscribe, for several relay nodes serving one
// population of players.
//
// A publication is delivered to this node's loops at once (as in-process)
// and published on Redis channel "relay:topic:" + T, tagged with this
// node's id; every node subscribes in Redis to exactly the topics its own
// connections subscribe to and hands what other nodes published to its
// loops. One node's publications on a topic reach every node in the order
// it made them.
//
// Names: "relay:name:" + X holds the claim owning X: the owning node's id and
// a number of that node's, unique to the claim. "relay:opp:" + X holds the
// current opponent of X, written only by X's owner. Both expire after
// nameTtl and are refreshed by their node, so the names of a node that dies
// are free again after at most nameTtl.
//
// A claim proven by the name's token overwrites the owner in one script,
// which also publishes the claim it ended on Redis channel "relay:node:" +
// the former owner's node id. That node gives the name up (its `lost`
// callback closes the stale connection). The ended claim is remembered
// ("relay:ended:" + claim) for a while. Each node writes, refreshes and
// frees a name only while the key holds its own claim, so a node that has
// not heard yet cannot win the name back or free it under the new owner;
// when its next refresh finds the claim ended it gives the name up as if
// told.
//
// When Redis is unreachable the node logs it once and keeps serving its own
// connections (delivery, names) alone; it reconnects, resubscribes and
// re-registers its names when Redis is back. Cross-node publications made
// during the outage are lost.
//
// Threads: pub/sub runs on hiredis's async API on one thread of its own; the
// name calls are short synchronous requests (with a time-out) from the
// calling loop, since the relay answers a subscription on the spot.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "relay/fanout.h"

namespace server::relay {

struct RedisOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 6379;
  std::chrono::milliseconds nameTtl{10000};
  std::chrono::milliseconds requestTimeout{500};  // one name request, and a connection attempt
  std::chrono::milliseconds retryEvery{500};      // reconnection attempts while Redis is away
};

class RedisFanout final : public Fanout {
 public:
  using Deliver = LocalFanout::Deliver;
  // A name this node claimed for `holder` went to a claim on another node;
  // called on the Redis thread.
  using NameLost = std::function<void(const std::string& name, std::uint64_t holder)>;
  // Starts the pub/sub thread; connects in the background (a node may start
  // before Redis does).
  RedisFanout(Deliver deliver, NameLost lost, RedisOptions options);
  ~RedisFanout() override;

  void attach(std::size_t loop, const std::string& topic) override;
  void detach(std::size_t loop, const std::string& topic) override;
  void publish(PublicationPtr pub) override;

  bool claimName(const std::string& name, std::uint64_t holder) override;
  void takeOverName(const std::string& name, std::uint64_t holder) override;
  void releaseName(const std::string& name, std::uint64_t holder) override;
  bool stillHolds(const std::string& name, std::uint64_t holder) override;
  void setOpponent(const std::string& self, const std::string& opponent) override;
  void clearOpponent(const std::string& self) override;
  bool remoteOpponentIs(const std::string& name, const std::string& self) override;

  // True while the pub/sub connections are up and subscribed.
  bool connected() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace server::relay
