// Two pool-relay processes over one private redis-server: players on
// different nodes play each other as on one node.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/line_codec.h"
#include "common/name_token.h"
#include "relay_client.h"
#include "services.h"

using namespace scaleout;
using relaytest::LineClient;
using relaytest::Transport;
using namespace std::chrono_literals;

namespace {

class TwoNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 2; ++i) nodes_[i] = startNode(i);
  }

  std::unique_ptr<Child> startNode(int i) {
    auto config = dir_.path() / ("relay" + std::to_string(i) + ".json");
    nlohmann::json j = {{"listen", "127.0.0.1:0"},
                        {"threads", 2},
                        {"serverSecret", "test-secret"},
                        {"redis", "127.0.0.1:" + std::to_string(redis_.port())},
                        {"redisNameTtlSeconds", nameTtlSeconds_}};
    std::ofstream(config) << j.dump(2);
    auto c = std::make_unique<Child>(std::vector<std::string>{serverBinary("pool-relay"), "--config", config.string()});
    ports_[i] = c->listeningPort();
    return c;
  }

  std::unique_ptr<LineClient> client(int node, Transport t = relaytest::transportUnderTest()) {
    return std::make_unique<LineClient>(ports_[node], 0, t);
  }

  static constexpr const char* kSecret = "test-secret";  // the nodes' serverSecret
  // The claim of a device that proves the name with the game server's token.
  static std::optional<std::string> claimWithToken(LineClient& c, const std::string& name) {
    if (!c.send("cmd=subscribe&topic=stat_" + name + "&token=" + server::nameToken(kSecret, name))) return std::nullopt;
    return c.readLine();
  }
  static std::string accepted(const std::string& name) { return "cmd=subscribe&res=1&topic=stat_" + name; }

  // A player: its name, then its opponent's game topic.
  std::unique_ptr<LineClient> player(int node, const std::string& self, const std::string& opponent) {
    auto c = client(node);
    EXPECT_EQ(c->subscribeAndWait("stat_" + self), "1");
    EXPECT_EQ(c->subscribeAndWait("snooker_" + opponent), "1");
    return c;
  }

  // What the app sends when a match is made (its client's enterMatch): out
  // of the lobby and the last match's topics, then the opponent's game topic
  // first and its own status topic second, without waiting for answers.
  static void appEntersMatch(LineClient& c, const std::string& self, const std::string& opponent,
                             const std::string& lastOpponent = "") {
    ASSERT_TRUE(c.unsubscribe("android_snooker_battle"));
    EXPECT_EQ(c.readLine(), "cmd=unsubscribe&res=1&topic=android_snooker_battle");
    if (!lastOpponent.empty()) {
      for (const std::string& t : {"snooker_" + lastOpponent, "stat_" + self}) {
        ASSERT_TRUE(c.unsubscribe(t));
        EXPECT_EQ(c.readLine(), "cmd=unsubscribe&res=1&topic=" + t);
      }
    }
    ASSERT_TRUE(c.subscribe("snooker_" + opponent));
    ASSERT_TRUE(c.subscribe("stat_" + self));
    EXPECT_EQ(c.readLine(), "cmd=subscribe&res=1&topic=snooker_" + opponent);
    EXPECT_EQ(c.readLine(), "cmd=subscribe&res=1&topic=stat_" + self);
  }
  std::unique_ptr<LineClient> appPlayer(int node, const std::string& self, const std::string& opponent) {
    auto c = client(node);
    EXPECT_EQ(c->subscribeAndWait("android_snooker_battle"), "1");
    appEntersMatch(*c, self, opponent);
    return c;
  }

  // Publishes probes on `topic` from `from` until `to` sees one: the far
  // node has then subscribed in Redis. The probes still in flight arrive
  // before anything published after this returns.
  static bool linked(LineClient& from, LineClient& to, const std::string& topic, std::chrono::seconds within = 10s) {
    auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
      from.publish(topic, "probe");
      if (auto l = to.readLine(50ms)) {
        if (*l == "cmd=publish&topic=" + topic + "&message=probe") return true;
        ADD_FAILURE() << "unexpected line " << *l;
        return false;
      }
    }
    return false;
  }

  // The next line that is not a probe.
  static std::optional<std::string> nextReal(LineClient& c, std::chrono::milliseconds within = 5s) {
    for (;;) {
      auto l = c.readLine(within);
      if (!l || l->find("&message=probe") == std::string::npos) return l;
    }
  }

  double nameTtlSeconds_ = 1.5;
  TempDir dir_;
  RedisServer redis_;
  std::unique_ptr<Child> nodes_[2];
  uint16_t ports_[2] = {0, 0};
};

// Names that outlive every test here unless given up: a node learns of a
// take-over from the notice alone, not from a refresh finding its claim gone.
class TwoNodesSlowExpiry : public TwoNodes {
 protected:
  TwoNodesSlowExpiry() { nameTtlSeconds_ = 60; }
};

TEST_F(TwoNodes, APairOnDifferentNodesExchangesMessagesWholeAndInOrder) {
  auto ann = player(0, "Ann", "Bob");
  auto bob = player(1, "Bob", "Ann");
  ASSERT_TRUE(linked(*ann, *bob, "snooker_Ann"));
  ASSERT_TRUE(linked(*bob, *ann, "snooker_Bob"));
  const int n = 300;
  // Both directions at once, as in a match.
  std::thread annSends([&] {
    for (int i = 0; i < n; ++i) ann->publish("snooker_Ann", "{\"shot\":" + std::to_string(i) + ",\"a=b\":\"x&y\"}");
  });
  for (int i = 0; i < n; ++i) bob->publish("snooker_Bob", "{\"shot\":" + std::to_string(i) + "}");
  annSends.join();
  for (int i = 0; i < n; ++i) {
    auto l = nextReal(*bob);
    ASSERT_TRUE(l) << "message " << i << " never reached the other node";
    EXPECT_EQ(*l, "cmd=publish&topic=snooker_Ann&message={\"shot\":" + std::to_string(i) + ",\"a=b\":\"x\\u0026y\"}");
    auto m = nextReal(*ann);
    ASSERT_TRUE(m) << "message " << i << " never came back";
    EXPECT_EQ(*m, "cmd=publish&topic=snooker_Bob&message={\"shot\":" + std::to_string(i) + "}");
  }
  // Unsubscribing on one node stops delivery from the other.
  ASSERT_TRUE(bob->send("cmd=unsubscribe&topic=snooker_Ann"));
  EXPECT_EQ(bob->readLine(), "cmd=unsubscribe&res=1&topic=snooker_Ann");
  std::this_thread::sleep_for(200ms);
  ann->publish("snooker_Ann", "late");
  EXPECT_TRUE(bob->silentFor(500ms));
}

TEST_F(TwoNodes, ANameOwnedOnOneNodeIsRefusedOnTheOtherUntilItIsGivenUp) {
  auto ann = client(0);
  ASSERT_EQ(ann->subscribeAndWait("stat_Ann"), "1");
  auto thief = client(1);
  EXPECT_EQ(thief->subscribeAndWait("stat_Ann"), "0");
  ASSERT_TRUE(thief->publish("snooker_Ann", "{}"));
  EXPECT_EQ(thief->readLine(), "cmd=error&reason=not-owner&topic=snooker_Ann");
  ASSERT_TRUE(ann->unsubscribe("stat_Ann"));
  EXPECT_EQ(ann->readLine(), "cmd=unsubscribe&res=1&topic=stat_Ann");
  EXPECT_EQ(thief->subscribeAndWait("stat_Ann"), "1");
  EXPECT_EQ(client(0)->subscribeAndWait("stat_Ann"), "0");  // and now the other way round
}

TEST_F(TwoNodes, TheNamesOfANodeThatDiesAreFreedByExpiry) {
  auto ann = client(0);
  ASSERT_EQ(ann->subscribeAndWait("stat_Ann"), "1");
  auto other = client(1);
  ASSERT_EQ(other->subscribeAndWait("stat_Ann"), "0");
  nodes_[0]->stop(SIGKILL);  // no chance to give anything up
  // The name lives 1.5 s after the node's last refresh.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  std::string res = "0";
  while (res == "0" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
    res = other->subscribeAndWait("stat_Ann");
  }
  EXPECT_EQ(res, "1");
}

TEST_F(TwoNodes, ADroppedPlayerIsAnnouncedToItsOpponentOnTheOtherNodeOnly) {
  struct Case {
    const char* what;
    bool opponentMovedOn;  // the one left behind now plays somebody else
    bool noticed;
  } cases[] = {{"current opponent", false, true}, {"former opponent", true, false}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string x = "X" + std::to_string(round), y = "Y" + std::to_string(round);
    ++round;
    auto px = player(0, x, y);
    auto py = player(1, y, x);
    ASSERT_TRUE(linked(*px, *py, "snooker_" + x));
    if (c.opponentMovedOn) {
      ASSERT_TRUE(py->send("cmd=unsubscribe&topic=snooker_" + x));
      ASSERT_EQ(py->readLine(), "cmd=unsubscribe&res=1&topic=snooker_" + x);
      ASSERT_EQ(py->subscribeAndWait("snooker_W"), "1");
    }
    px->drop();
    auto l = nextReal(*py, c.noticed ? 5000ms : 1000ms);
    if (c.noticed)
      EXPECT_EQ(l, "cmd=publish&topic=stat_" + y + "&message={\"uid\":\"" + x + "\"}");
    else
      EXPECT_FALSE(l) << *l;
  }
}

// The app subscribes its opponent's game topic before its own status topic:
// the leave notice must cross nodes in that order too, for a first match and
// for a later one on the same connection.
TEST_F(TwoNodes, TheLeaveNoticeCrossesNodesInTheAppsSubscribeOrder) {
  struct Case {
    const char* what;
    bool leaverAppOrder, stayerAppOrder, laterMatch;
  } cases[] = {
      {"both in the app's order", true, true, false},
      {"leaver in the app's order", true, false, false},
      {"stayer in the app's order", false, true, false},
      {"a later match on the same connections", true, true, true},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string x = "A" + std::to_string(round), y = "B" + std::to_string(round);
    ++round;
    std::unique_ptr<LineClient> px, py;
    if (c.laterMatch) {
      // A first match against others, then the two meet as the app does it:
      // the connections, the names and the lobby are reused.
      px = appPlayer(0, x, "old" + x);
      py = appPlayer(1, y, "old" + y);
      ASSERT_EQ(px->subscribeAndWait("android_snooker_battle"), "1");
      ASSERT_EQ(py->subscribeAndWait("android_snooker_battle"), "1");
      appEntersMatch(*px, x, y, "old" + x);
      appEntersMatch(*py, y, x, "old" + y);
    } else {
      px = c.leaverAppOrder ? appPlayer(0, x, y) : player(0, x, y);
      py = c.stayerAppOrder ? appPlayer(1, y, x) : player(1, y, x);
    }
    ASSERT_TRUE(linked(*px, *py, "snooker_" + x));
    ASSERT_TRUE(linked(*py, *px, "snooker_" + y));
    px->drop();
    EXPECT_EQ(nextReal(*py), "cmd=publish&topic=stat_" + y + "&message={\"uid\":\"" + x + "\"}");
  }
}

TEST_F(TwoNodes, ARedisRestartKeepsLocalPlayAndCrossNodePlayResumes) {
  auto ann = player(0, "Ann", "Bob");
  auto bob = player(1, "Bob", "Ann");
  auto cid = player(0, "Cid", "Dee");  // a match inside node 0
  auto dee = player(0, "Dee", "Cid");
  ASSERT_TRUE(linked(*ann, *bob, "snooker_Ann"));

  redis_.kill();
  std::this_thread::sleep_for(300ms);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(cid->publish("snooker_Cid", std::to_string(i)));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(dee->readLine(), "cmd=publish&topic=snooker_Cid&message=" + std::to_string(i));
  EXPECT_EQ(client(1)->subscribeAndWait("stat_Eve"), "1");  // names still work, node by node

  redis_.start();
  // The nodes reconnect and resubscribe by themselves; the match goes on.
  ASSERT_TRUE(linked(*ann, *bob, "snooker_Ann", 20s)) << "cross-node delivery did not resume";
  ASSERT_TRUE(linked(*bob, *ann, "snooker_Bob", 20s));
  ann->publish("snooker_Ann", "{\"shot\":1}");
  EXPECT_EQ(nextReal(*bob), "cmd=publish&topic=snooker_Ann&message={\"shot\":1}");
  // The names came back to Redis with their nodes.
  EXPECT_EQ(client(1)->subscribeAndWait("stat_Ann"), "0");
  EXPECT_EQ(client(0)->subscribeAndWait("stat_Bob"), "0");
}

// A device whose link died on one node comes back through the other with its
// name's token: the name is its own at once, the stale connection goes
// without a leave notice, and play goes on from the new connection.
TEST_F(TwoNodesSlowExpiry, ATokenTakesANameHeldOnTheOtherNodeOverAtOnce) {
  struct Case {
    const char* what;
    Transport stale, back;
    int backOn;  // the node the device comes back through
  } cases[] = {
      {"lines, back over lines", Transport::Lines, Transport::Lines, 1},
      {"lines, back over WebSocket", Transport::Lines, Transport::WebSocket, 1},
      {"WebSocket, back over lines", Transport::WebSocket, Transport::Lines, 1},
      {"back through the same node", Transport::Lines, Transport::Lines, 0},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string ann = "ann" + std::to_string(round), bob = "bob" + std::to_string(round);
    ++round;
    auto pb = player(0, bob, ann);
    auto stale = client(0, c.stale);
    ASSERT_EQ(stale->subscribeAndWait("snooker_" + bob), "1");
    ASSERT_EQ(stale->subscribeAndWait("stat_" + ann), "1");
    ASSERT_TRUE(linked(*stale, *pb, "snooker_" + ann));
    // Ann's link dies without a close: the stale connection just goes quiet.

    // Without proof the name stays where it is, on either node.
    for (int node : {1, 0}) {
      auto other = client(node);
      EXPECT_EQ(other->subscribeAndWait("stat_" + ann), "0") << "node " << node;
      ASSERT_TRUE(other->send("cmd=subscribe&topic=stat_" + ann + "&token=" + server::nameToken(kSecret, bob)));
      EXPECT_EQ(other->readLine(), "cmd=error&reason=bad-token&topic=stat_" + ann) << "node " << node;
      EXPECT_EQ(other->readLine(), "cmd=subscribe&res=0&topic=stat_" + ann) << "node " << node;
      ASSERT_TRUE(other->publish("snooker_" + ann, "{}"));
      EXPECT_EQ(other->readLine(), "cmd=error&reason=not-owner&topic=snooker_" + ann) << "node " << node;
    }

    // Back in the app's order: the opponent's topic, then the name.
    auto back = client(c.backOn, c.back);
    ASSERT_EQ(back->subscribeAndWait("snooker_" + bob), "1");
    EXPECT_EQ(claimWithToken(*back, ann), accepted(ann));
    EXPECT_TRUE(stale->waitClosed(5s)) << "the stale connection still holds the name";

    ASSERT_TRUE(linked(*back, *pb, "snooker_" + ann));
    ASSERT_TRUE(back->publish("snooker_" + ann, "{\"shot\":7}"));
    // Nothing about the stale connection's end came first.
    EXPECT_EQ(nextReal(*pb), "cmd=publish&topic=snooker_" + ann + "&message={\"shot\":7}");
    for (int node : {0, 1}) EXPECT_EQ(client(node)->subscribeAndWait("stat_" + ann), "0") << "node " << node;

    // The returned connection is Bob's opponent as the stale one was, and
    // its end gives the name up everywhere.
    back->drop();
    EXPECT_EQ(nextReal(*pb), "cmd=publish&topic=stat_" + bob + "&message={\"uid\":\"" + ann + "\"}");
    std::string res = "0";
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         res == "0" && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms))
      res = client(1 - c.backOn)->subscribeAndWait("stat_" + ann);
    EXPECT_EQ(res, "1") << "the name stayed held after its owner left";
  }
}

TEST_F(TwoNodes, ATokenTakesTheNameOfADeadNodeOverWithoutWaitingForItToExpire) {
  auto stale = client(0);
  ASSERT_EQ(stale->subscribeAndWait("stat_Ann"), "1");
  auto bob = player(1, "Bob", "Ann");
  ASSERT_EQ(client(1)->subscribeAndWait("stat_Ann"), "0");
  nodes_[0]->stop(SIGKILL);
  auto back = client(1);
  EXPECT_EQ(claimWithToken(*back, "Ann"), accepted("Ann"));
  ASSERT_TRUE(back->publish("snooker_Ann", "resumed"));
  EXPECT_EQ(nextReal(*bob), "cmd=publish&topic=snooker_Ann&message=resumed");
  // Well past the dead node's expiry the name is still the new claim's.
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(client(1)->subscribeAndWait("stat_Ann"), "0");
}

// Two devices with valid tokens claim one name on both nodes at once: both
// are answered, one of them keeps it, the other (and the stale holder) goes.
TEST_F(TwoNodesSlowExpiry, TwoTokenClaimsAtOnceOnBothNodesLeaveOneOwner) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string name = "Race" + std::to_string(round);
    auto stale = client(round % 2);
    ASSERT_EQ(stale->subscribeAndWait("stat_" + name), "1");
    auto watcher = client(0);
    ASSERT_EQ(watcher->subscribeAndWait("snooker_" + name), "1");
    std::unique_ptr<LineClient> claims[2] = {client(0), client(1)};
    const std::string line = "cmd=subscribe&topic=stat_" + name + "&token=" + server::nameToken(kSecret, name);
    std::thread other([&] { claims[1]->send(line); });
    ASSERT_TRUE(claims[0]->send(line));
    other.join();
    for (auto& cl : claims) EXPECT_EQ(cl->readLine(), accepted(name));
    EXPECT_TRUE(stale->waitClosed(5s));

    // One is closed soon; the other keeps the name past several refreshes.
    int closed = -1;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (closed < 0 && std::chrono::steady_clock::now() < deadline)
      for (int i = 0; i < 2 && closed < 0; ++i)
        if (claims[i]->waitClosed(50ms)) closed = i;
    ASSERT_GE(closed, 0) << "both claims still hold the name";
    LineClient& owner = *claims[1 - closed];
    EXPECT_FALSE(owner.waitClosed(1s)) << "both claims lost the name";
    ASSERT_TRUE(linked(owner, *watcher, "snooker_" + name));
    for (int node : {0, 1}) EXPECT_EQ(client(node)->subscribeAndWait("stat_" + name), "0") << "node " << node;
  }
}

// The stale connection ends on its own around the take-over: at the same
// moment, or after a take-over its node never heard of (its subscription to
// Redis was down). Either way the old node's late release leaves the new
// claim alone.
TEST_F(TwoNodesSlowExpiry, AStaleConnectionEndingAroundATakeOverLeavesTheNewClaimAlone) {
  struct Case {
    const char* what;
    bool noticeMissed;
    std::chrono::milliseconds dropAfter;
  } cases[] = {
      {"at the same moment", false, 0ms},
      {"a moment later", false, 1ms},
      {"after a take-over its node missed", true, 0ms},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = "Hop" + std::to_string(round++);
    auto stale = client(0);
    ASSERT_EQ(stale->subscribeAndWait("stat_" + name), "1");
    auto back = client(1);
    if (c.noticeMissed) {
      redis_.cli({"CLIENT", "KILL", "TYPE", "pubsub"});
      EXPECT_EQ(claimWithToken(*back, name), accepted(name));
      stale->drop();
    } else {
      std::thread ending([&] {
        std::this_thread::sleep_for(c.dropAfter);
        stale->drop();
      });
      EXPECT_EQ(claimWithToken(*back, name), accepted(name));
      ending.join();
    }
    // The old node's release is made by now, and well before the new owner's
    // node refreshes its claim (half a second after its subscription was cut
    // at the earliest): the name must still be held.
    std::this_thread::sleep_for(150ms);
    for (int node : {0, 1}) EXPECT_EQ(client(node)->subscribeAndWait("stat_" + name), "0") << "node " << node;
    EXPECT_FALSE(back->waitClosed(100ms));
  }
}

// Ann's stale connection ends after her device took the name over through
// the other node, before its own node heard of it: Bob, playing her from the
// old node, is not told she left.
TEST_F(TwoNodesSlowExpiry, AStaleConnectionEndingAfterATakeOverItsNodeMissedSendsNoLeaveNotice) {
  auto bob = player(0, "Bob", "Ann");
  auto stale = client(0);
  ASSERT_EQ(stale->subscribeAndWait("snooker_Bob"), "1");
  ASSERT_EQ(stale->subscribeAndWait("stat_Ann"), "1");
  redis_.cli({"CLIENT", "KILL", "TYPE", "pubsub"});
  auto back = client(1);
  ASSERT_EQ(back->subscribeAndWait("snooker_Bob"), "1");
  EXPECT_EQ(claimWithToken(*back, "Ann"), accepted("Ann"));
  stale->drop();
  // The first thing Bob hears is the returned device.
  ASSERT_TRUE(linked(*back, *bob, "snooker_Ann"));
  back->drop();
  EXPECT_EQ(nextReal(*bob), R"(cmd=publish&topic=stat_Bob&message={"uid":"Ann"})");
}

// The old node's subscription to Redis is down when the take-over happens,
// so it never hears of it: its next refresh finds the claim gone and gives
// the name up all the same, even once the new owner has left it free.
TEST_F(TwoNodes, ANodeThatMissedTheTakeOverNoticeGivesTheNameUpAtItsNextRefresh) {
  struct Case {
    const char* what;
    bool newOwnerLeaves;
  } cases[] = {{"the new owner stays", false}, {"the new owner has left again", true}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = "Gap" + std::to_string(round++);
    auto stale = client(0);
    ASSERT_EQ(stale->subscribeAndWait("stat_" + name), "1");
    // Both nodes lose their subscriptions; they are back in half a second.
    redis_.cli({"CLIENT", "KILL", "TYPE", "pubsub"});
    auto back = client(1);
    EXPECT_EQ(claimWithToken(*back, name), accepted(name));
    if (c.newOwnerLeaves) {
      ASSERT_TRUE(back->unsubscribe("stat_" + name));
      ASSERT_EQ(back->readLine(), "cmd=unsubscribe&res=1&topic=stat_" + name);
    }
    EXPECT_TRUE(stale->waitClosed(10s)) << "the old node kept the name";
    EXPECT_EQ(client(0)->subscribeAndWait("stat_" + name), c.newOwnerLeaves ? "1" : "0");
  }
}

}  // namespace
