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
// Names: "relay:name:" + X holds the id of the node owning X (SET NX PX),
// "relay:opp:" + X the current opponent of X; both expire after nameTtl and
// are refreshed by their node, so the names of a node that dies are free
// again after at most nameTtl.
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
  // Starts the pub/sub thread; connects in the background (a node may start
  // before Redis does).
  RedisFanout(Deliver deliver, RedisOptions options);
  ~RedisFanout() override;

  void attach(std::size_t loop, const std::string& topic) override;
  void detach(std::size_t loop, const std::string& topic) override;
  void publish(PublicationPtr pub) override;

  bool claimName(const std::string& name) override;
  void releaseName(const std::string& name) override;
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
