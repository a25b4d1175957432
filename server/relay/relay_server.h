// The relay: a TCP publish/subscribe service for the app's line protocol.
//
// Lines from a client (CR LF at the end; fields cut at "&", each at its first
// "="; the "message" field, always written last, runs to the line end):
//   cmd=subscribe&topic=T        -> cmd=subscribe&res=1&topic=T   (res=0: refused)
//   cmd=subscribe&topic=stat_X&token=K   the same, and a valid token (see
//                                   common/name_token.h) takes X over from the
//                                   connection holding it, on any relay node,
//                                   which is closed without a leave notice; a
//                                   token that does not verify gets
//                                   cmd=error&reason=bad-token
//   cmd=unsubscribe&topic=T      -> cmd=unsubscribe&res=1&topic=T (res=0: was not subscribed)
//   cmd=publish&topic=T&message=M   no answer on success; every subscriber of T,
//                                   the publisher too, gets cmd=publish&topic=T&message=M
//   cmd=keep                        heartbeat; answered cmd=keep&res=1 on a connection
//                                   in a match (one that subscribed a "snooker_" topic)
//   cmd=auth&secret=S            -> cmd=auth&res=1, or cmd=auth&res=0 and the connection closes
// Refused publications and unusable lines are answered with
//   cmd=error&reason=R[&topic=T]
// (a "cmd" the app ignores), R one of: not-owner, server-only, missing-topic,
// unknown-command, line-too-long (the connection then closes), and for the
// per-connection limits of RelayConfig too-many-subscriptions,
// too-many-names, too-many-commands (the connection then closes).
//
// Every "&" inside a delivered message is written as the JSON escape \u0026:
// the app cuts replies at every "&", and inside JSON text an "&" can only sit
// in a string, where \u0026 decodes to the same character.
//
// Who may do what (the protocol names no sender, so the relay checks):
//   - subscribing "stat_" + X makes the connection the owner of X; nobody
//     else may subscribe "stat_" + X while it is owned, save with X's token
//     (unsubscribing or closing gives X up);
//   - publishing on "snooker_" + X needs ownership of X;
//   - the lobby topic "android_snooker_battle" and "stat_" topics take
//     publications only from connections authenticated with the server secret;
//   - any connection may subscribe anything else and publish on other topics.
// When a connection that owns X and last subscribed "snooker_" + Y closes, and
// Y's owner last subscribed "snooker_" + X (they are each other's current
// opponent), the relay publishes {"uid":"X"} on "stat_" + Y. Either topic
// may come first, on one relay node or across several.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json_fwd.hpp>

namespace server::relay {

struct RelayConfig {
  std::string host = "127.0.0.1";  // address to listen on (name or numeric)
  std::uint16_t port = 7000;       // 0: pick a free port (see RelayServer::port)
  unsigned threads = 0;            // event loops; 0: one per core
  std::string serverSecret;        // empty: no connection can authenticate
  std::size_t maxLineBytes = 64 * 1024;
  // Output queue budget per connection, in bytes queued and not yet written:
  // over the hard limit the connection is cut at once; over the soft limit
  // for softLimitSeconds in a row it is cut too.
  std::size_t outputHardLimitBytes = 32u << 20;
  std::size_t outputSoftLimitBytes = 8u << 20;
  double outputSoftLimitSeconds = 60;
  double writeTimeoutSeconds = 30;  // one write making no progress this long cuts the connection
  // TCP keep-alive finds dead peers (no idle time-out: lobby players are
  // quiet): about 16 s from the last packet to a dead link noticed.
  int keepAliveIdleSeconds = 10;
  int keepAliveIntervalSeconds = 2;
  int keepAliveCount = 3;
  // A connection in a match (one that subscribed a "snooker_" topic) sends
  // "keep" every 5 s and gets cmd=keep&res=1 back; silent this long (three
  // heartbeats) it is cut, which frees its name and sends the leave notice.
  // 0: never.
  double matchSilenceSeconds = 15;
  int sendBufferBytes = 0;  // SO_SNDBUF of client sockets; 0: the system's
  // Several relay nodes: fan-out and names over Redis at this address.
  // Empty host: this process alone (in-process fan-out).
  std::string redisHost;
  std::uint16_t redisPort = 6379;
  double redisNameTtlSeconds = 10;  // a dead node's names are free again after this

  // Limits per connection against one client wearing the relay down; the
  // server side (authenticated) is exempt. 0 lifts a limit.
  // Topics subscribed at once (the app holds three: the lobby, its
  // opponent's game topic, its own status topic). One more is answered
  // cmd=error&reason=too-many-subscriptions&topic=T and not subscribed.
  std::size_t maxSubscriptionsPerConnection = 8;
  // Names owned at once through "stat_" (the app owns one). One more is
  // answered cmd=error&reason=too-many-names&topic=T and not claimed.
  std::size_t maxNamesPerConnection = 2;
  // Commands: a sustained rate and the burst allowed on top; past them the
  // connection is answered cmd=error&reason=too-many-commands and cut. A
  // player sends a few a second; games on fast virtual clocks (the soak's
  // autoplay) some tens.
  double commandsPerSecond = 200;
  double commandBurst = 1000;
  // Refusals logged per connection: the first of each such interval gets a
  // line, the others are counted into one line (0: a line each).
  double refusalLogSeconds = 10;

  // Reads the keys of server/config/relay.json ("listen" as "ADDR:PORT");
  // absent keys keep the defaults above. Throws server::ConfigError.
  static RelayConfig fromJson(const nlohmann::json& settings);
};

class RelayServer {
 public:
  // The acceptor runs on `ctx` (the caller runs it); the event loops that
  // serve connections are threads of the server's own, started by start().
  RelayServer(boost::asio::io_context& ctx, RelayConfig config);
  ~RelayServer();  // stops if still running
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  // Binds and starts accepting. Throws std::system_error when the address
  // cannot be bound.
  void start();
  // Closes the listener and every connection and joins the loop threads.
  // Idempotent; safe from any thread, including a handler on `ctx`.
  void stop();

  // Serves a connection already open on `fd` (a connected stream socket,
  // a socket pair's end for instance), as if it had come through the
  // listener; the relay owns the descriptor from now on. After start().
  void adopt(int fd);

  std::uint16_t port() const;         // the bound port, valid after start()
  std::string listenAddress() const;  // "ADDR:PORT" as bound

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace server::relay
