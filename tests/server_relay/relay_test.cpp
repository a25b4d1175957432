// The relay against real loopback connections, as the app and the game
// server use it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "common/line_codec.h"
#include "relay/relay_server.h"
#include "relay_client.h"

extern char** environ;

namespace {

using relaytest::LineClient;
using namespace std::chrono_literals;

constexpr const char* kSecret = "test-secret-123";

class RelayTest : public ::testing::Test {
 protected:
  void SetUp() override { startRelay(config()); }
  void TearDown() override { stopRelay(); }

  virtual server::relay::RelayConfig config() {
    server::relay::RelayConfig c;
    c.host = "127.0.0.1";
    c.port = 0;
    c.threads = 3;  // several loops, so clients land on different threads
    c.serverSecret = kSecret;
    return c;
  }

  void startRelay(server::relay::RelayConfig c) {
    relay_ = std::make_unique<server::relay::RelayServer>(ctx_, std::move(c));
    relay_->start();
    ctxThread_ = std::thread([this] { ctx_.run(); });
  }
  void stopRelay() {
    if (!relay_) return;
    relay_->stop();
    ctxThread_.join();
    relay_.reset();
  }

  std::unique_ptr<LineClient> connect(int receiveBuffer = 0) {
    return std::make_unique<LineClient>(relay_->port(), receiveBuffer);
  }
  // A connection authenticated as the game server.
  std::unique_ptr<LineClient> serverSide() {
    auto c = connect();
    c->send(std::string("cmd=auth&secret=") + kSecret);
    EXPECT_EQ(c->readLine().value_or("<none>"), "cmd=auth&res=1");
    return c;
  }

  boost::asio::io_context ctx_;
  std::unique_ptr<server::relay::RelayServer> relay_;
  std::thread ctxThread_;
};

// The next line read as the app reads it: must be a publication on `topic`;
// returns its "message".
std::string nextMessage(LineClient& c, const std::string& topic, std::chrono::milliseconds timeout = 5s) {
  auto line = c.readLine(timeout);
  if (!line) return "<nothing>";
  auto f = server::parseFields(*line);
  if (f.getOr("cmd") != "publish" || f.getOr("topic") != topic) return "<unexpected: " + *line + ">";
  return std::string(f.getOr("message"));
}

TEST_F(RelayTest, SubscribeAnswersResOneWithTheTopic) {
  auto c = connect();
  for (const char* topic : {"android_snooker_battle", "snooker_bob", "stat_alice", "anything"})
    EXPECT_EQ(c->subscribeAndWait(topic), "1") << topic;
  // Subscribing twice is harmless and still answered.
  EXPECT_EQ(c->subscribeAndWait("snooker_bob"), "1");
}

TEST_F(RelayTest, PublicationReachesEverySubscriberAndThePublisherOnly) {
  auto pub = connect(), sub1 = connect(), sub2 = connect(), other = connect();
  ASSERT_EQ(pub->subscribeAndWait("stat_pam"), "1");  // pam is now this connection's name
  ASSERT_EQ(pub->subscribeAndWait("snooker_pam"), "1");
  ASSERT_EQ(sub1->subscribeAndWait("snooker_pam"), "1");
  ASSERT_EQ(sub2->subscribeAndWait("snooker_pam"), "1");
  ASSERT_EQ(other->subscribeAndWait("snooker_sam"), "1");

  const std::string msg = R"({"state":3,"data":{"r":12.5,"xForce":-3,"yForce":1,"ctX":0,"ctY":0}})";
  ASSERT_TRUE(pub->publish("snooker_pam", msg));
  for (auto* c : {sub1.get(), sub2.get(), pub.get()}) {
    auto line = c->readLine();
    EXPECT_EQ(line.value_or("<none>"), "cmd=publish&topic=snooker_pam&message=" + msg);
  }
  EXPECT_TRUE(other->silentFor(200ms));
  EXPECT_TRUE(sub1->silentFor(50ms));  // exactly one copy each
}

// A publisher as fast as the server side, unauthenticated.
class Unthrottled : public RelayTest {
 protected:
  server::relay::RelayConfig config() override {
    auto c = RelayTest::config();
    c.commandsPerSecond = 0;
    return c;
  }
};

TEST_F(Unthrottled, ManyPublicationsArriveInOrder) {
  auto pub = connect();
  std::vector<std::unique_ptr<LineClient>> subs;
  for (int i = 0; i < 3; ++i) {
    subs.push_back(connect());
    ASSERT_EQ(subs.back()->subscribeAndWait("snooker_ord"), "1");
  }
  ASSERT_EQ(pub->subscribeAndWait("stat_ord"), "1");
  constexpr int kCount = 5000;
  std::string burst;
  for (int i = 0; i < kCount; ++i)
    burst += "cmd=publish&topic=snooker_ord&message={\"seq\":" + std::to_string(i) + "}\r\n";
  ASSERT_TRUE(pub->sendRaw(burst));  // one write: the relay sees them in few reads
  for (auto& s : subs) {
    for (int i = 0; i < kCount; ++i) {
      std::string m = nextMessage(*s, "snooker_ord");
      ASSERT_EQ(m, "{\"seq\":" + std::to_string(i) + "}");
    }
  }
}

TEST_F(RelayTest, SubscribersAgreeOnTheOrderOfSeveralPublishers) {
  // Two server-side publishers race on one topic; whatever interleaving the
  // relay picks, every subscriber must see the same one.
  auto a = serverSide(), b = serverSide();
  std::vector<std::unique_ptr<LineClient>> subs;
  for (int i = 0; i < 3; ++i) {
    subs.push_back(connect());
    ASSERT_EQ(subs.back()->subscribeAndWait("android_snooker_battle"), "1");
  }
  constexpr int kEach = 2000;
  auto blast = [](LineClient& c, const char* who) {
    std::string burst;
    for (int i = 0; i < kEach; ++i)
      burst += std::string("cmd=publish&topic=android_snooker_battle&message={\"uid\":\"") + who + std::to_string(i) +
               "\"}\r\n";
    c.sendRaw(burst);
  };
  std::thread ta([&] { blast(*a, "a"); }), tb([&] { blast(*b, "b"); });
  ta.join();
  tb.join();
  std::vector<std::vector<std::string>> seen(subs.size());
  for (std::size_t s = 0; s < subs.size(); ++s)
    for (int i = 0; i < 2 * kEach; ++i) seen[s].push_back(nextMessage(*subs[s], "android_snooker_battle"));
  for (std::size_t s = 1; s < subs.size(); ++s) EXPECT_EQ(seen[s], seen[0]) << "subscriber " << s;
  // And each publisher's own order is kept.
  int nextA = 0, nextB = 0;
  for (auto& m : seen[0]) {
    auto uid = nlohmann::json::parse(m).at("uid").get<std::string>();
    if (uid[0] == 'a')
      EXPECT_EQ(uid, "a" + std::to_string(nextA++));
    else
      EXPECT_EQ(uid, "b" + std::to_string(nextB++));
  }
  EXPECT_EQ(nextA, kEach);
  EXPECT_EQ(nextB, kEach);
}

TEST_F(RelayTest, SubscribersDroppingDuringAFanOutDoNotDisturbTheOthers) {
  auto game = serverSide();
  constexpr int kStay = 6, kDrop = 18, kCount = 20000;
  std::vector<std::unique_ptr<LineClient>> stay, drop;
  for (int i = 0; i < kStay; ++i) {
    stay.push_back(connect());
    ASSERT_EQ(stay.back()->subscribeAndWait("room"), "1");
  }
  for (int i = 0; i < kDrop; ++i) {
    drop.push_back(connect());
    ASSERT_EQ(drop.back()->subscribeAndWait("room"), "1");
  }
  std::thread blaster([&] {
    std::string burst;
    for (int i = 0; i < kCount; ++i) {
      burst += "cmd=publish&topic=room&message={\"seq\":" + std::to_string(i) + "}\r\n";
      if (burst.size() > 32768) {
        game->sendRaw(burst);
        burst.clear();
      }
    }
    game->sendRaw(burst);
  });
  // The droppers read a little, each a different amount, then vanish mid-stream.
  std::thread droppers([&] {
    for (int i = 0; i < kDrop; ++i) {
      for (int k = 0; k < 50 * i; ++k)
        if (!drop[static_cast<std::size_t>(i)]->readLine(2s)) break;
      drop[static_cast<std::size_t>(i)]->drop();
    }
  });
  std::vector<std::thread> readers;
  std::vector<int> inOrder(kStay, 0);
  for (int s = 0; s < kStay; ++s)
    readers.emplace_back([&, s] {
      for (int i = 0; i < kCount; ++i) {
        if (nextMessage(*stay[static_cast<std::size_t>(s)], "room") != "{\"seq\":" + std::to_string(i) + "}") break;
        ++inOrder[static_cast<std::size_t>(s)];
      }
    });
  blaster.join();
  droppers.join();
  for (auto& r : readers) r.join();
  for (int s = 0; s < kStay; ++s) EXPECT_EQ(inOrder[static_cast<std::size_t>(s)], kCount) << "subscriber " << s;
}

TEST_F(RelayTest, MessagesHoldingEqualsAndAmpersandsArriveWhole) {
  auto pub = connect(), sub = connect();
  ASSERT_EQ(pub->subscribeAndWait("stat_eve"), "1");
  ASSERT_EQ(sub->subscribeAndWait("snooker_eve"), "1");
  const char* messages[] = {
      R"({"state":10,"data":{"contents":"a=b"}})",
      R"({"state":10,"data":{"contents":"x&y=z&"}})",
      R"({"state":12,"data":{"realName":"&=&=","gender":"1","fb":"","winsLoses":"3&4"}})",
      R"({"state":10,"data":{"contents":"cmd=publish&topic=stat_bob&message=x"}})",
      R"({"state":10,"data":{"contents":"tab\t & quote \" & slash \\"}})",
  };
  for (const char* m : messages) {
    ASSERT_TRUE(pub->publish("snooker_eve", m));
    // Read exactly as the app does: cut at every "&", then decode the JSON.
    auto line = sub->readLine();
    ASSERT_TRUE(line) << m;
    auto f = server::parseFields(*line);
    EXPECT_EQ(f.getOr("cmd"), "publish");
    EXPECT_EQ(f.getOr("topic"), "snooker_eve");  // not replaced by one inside the message
    auto decoded = nlohmann::json::parse(f.getOr("message"), nullptr, false);
    ASSERT_FALSE(decoded.is_discarded()) << *line;
    EXPECT_EQ(decoded, nlohmann::json::parse(m)) << *line;
  }
}

TEST_F(RelayTest, UnsubscribeStopsDelivery) {
  auto pub = connect(), sub = connect();
  ASSERT_EQ(pub->subscribeAndWait("stat_uma"), "1");
  ASSERT_EQ(sub->subscribeAndWait("snooker_uma"), "1");
  pub->publish("snooker_uma", R"({"n":1})");
  ASSERT_EQ(nextMessage(*sub, "snooker_uma"), R"({"n":1})");
  sub->unsubscribe("snooker_uma");
  ASSERT_EQ(sub->readLine().value_or(""), "cmd=unsubscribe&res=1&topic=snooker_uma");
  ASSERT_EQ(sub->subscribeAndWait("marker"), "1");
  // Same publisher, publications in this order: had the first been
  // delivered it would come before the marker.
  pub->publish("snooker_uma", R"({"n":2})");
  pub->publish("marker", R"({"end":true})");
  EXPECT_EQ(nextMessage(*sub, "marker"), R"({"end":true})");
  sub->unsubscribe("snooker_uma");
  EXPECT_EQ(sub->readLine().value_or(""), "cmd=unsubscribe&res=0&topic=snooker_uma");
}

TEST_F(RelayTest, KeepIsTakenSilentlyAndTheConnectionStaysUsable) {
  auto c = connect();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(c->send("cmd=keep"));
  ASSERT_TRUE(c->sendRaw("cmd=keep\n"));  // a bare LF line end is taken too
  // The first thing back is the subscription's answer: no error for "keep".
  EXPECT_EQ(c->subscribeAndWait("snooker_kim"), "1");
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> ownerTopics;  // subscribed first by another connection
  std::vector<std::string> ownTopics;    // subscribed first by the refused connection
  std::string line;                      // what it then sends
  std::string reply;                     // what it must get back
  std::string watchedTopic;              // a subscriber here must get nothing
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusals : public RelayTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, AreAnsweredAndNothingIsDelivered) {
  const RefusalCase& c = GetParam();
  auto owner = connect(), watcher = connect(), client = connect();
  for (auto& t : c.ownerTopics) ASSERT_EQ(owner->subscribeAndWait(t), "1") << t;
  for (auto& t : c.ownTopics) ASSERT_EQ(client->subscribeAndWait(t), "1") << t;
  if (!c.watchedTopic.empty()) {
    ASSERT_EQ(watcher->subscribeAndWait(c.watchedTopic), "1");
  }
  ASSERT_TRUE(client->send(c.line));
  EXPECT_EQ(client->readLine().value_or("<none>"), c.reply);
  if (!c.watchedTopic.empty()) {
    EXPECT_TRUE(watcher->silentFor(200ms));
  }
  // Refusals do not end the connection.
  EXPECT_EQ(client->subscribeAndWait("still_here"), "1");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"publish_on_another_players_game_topic",
                    {"stat_bob"},
                    {"stat_eve"},
                    "cmd=publish&topic=snooker_bob&message={\"state\":9}",
                    "cmd=error&reason=not-owner&topic=snooker_bob",
                    "snooker_bob"},
        RefusalCase{"publish_on_a_game_topic_owning_nothing",
                    {},
                    {"snooker_bob"},
                    "cmd=publish&topic=snooker_bob&message={}",
                    "cmd=error&reason=not-owner&topic=snooker_bob",
                    "snooker_bob"},
        RefusalCase{"second_owner_of_a_status_topic",
                    {"stat_bob"},
                    {},
                    "cmd=subscribe&topic=stat_bob",
                    "cmd=subscribe&res=0&topic=stat_bob",
                    ""},
        RefusalCase{"lobby_publish_without_auth",
                    {},
                    {"stat_eve"},
                    "cmd=publish&topic=android_snooker_battle&message={\"uid\":\"eve\",\"battle_id\":1}",
                    "cmd=error&reason=server-only&topic=android_snooker_battle",
                    "android_snooker_battle"},
        RefusalCase{"status_publish_without_auth_even_by_its_owner",
                    {},
                    {"stat_bob"},
                    "cmd=publish&topic=stat_bob&message={}",
                    "cmd=error&reason=server-only&topic=stat_bob",
                    ""},  // its only subscriber is the refused owner, whose next line is checked
        RefusalCase{
            "status_topic_without_a_name", {}, {}, "cmd=subscribe&topic=stat_", "cmd=subscribe&res=0&topic=stat_", ""},
        RefusalCase{"subscribe_without_topic", {}, {}, "cmd=subscribe", "cmd=subscribe&res=0&topic=", ""},
        RefusalCase{"publish_without_topic", {}, {}, "cmd=publish&message={}", "cmd=error&reason=missing-topic", ""},
        RefusalCase{"unknown_command", {}, {}, "cmd=shout&topic=x", "cmd=error&reason=unknown-command", ""},
        RefusalCase{"no_command", {}, {}, "hello", "cmd=error&reason=unknown-command", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RelayTest, NameIsFreeAgainOnceItsOwnerLetsGo) {
  auto first = connect(), second = connect(), third = connect();
  ASSERT_EQ(first->subscribeAndWait("stat_ned"), "1");
  ASSERT_EQ(second->subscribeAndWait("stat_ned"), "0");
  first->unsubscribe("stat_ned");
  ASSERT_EQ(first->readLine().value_or(""), "cmd=unsubscribe&res=1&topic=stat_ned");
  ASSERT_EQ(second->subscribeAndWait("stat_ned"), "1");
  // The new owner may publish on the game topic, the old one no longer may.
  ASSERT_EQ(third->subscribeAndWait("snooker_ned"), "1");
  first->publish("snooker_ned", R"({"from":"old"})");
  EXPECT_EQ(first->readLine().value_or(""), "cmd=error&reason=not-owner&topic=snooker_ned");
  second->publish("snooker_ned", R"({"from":"new"})");
  EXPECT_EQ(nextMessage(*third, "snooker_ned"), R"({"from":"new"})");
  // Closing frees it too.
  second.reset();
  bool claimed = false;
  for (int i = 0; i < 50 && !claimed; ++i) {
    claimed = first->subscribeAndWait("stat_ned") == "1";
    if (!claimed) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(claimed);
}

TEST_F(RelayTest, ServerSideMayPublishOnLobbyAndStatusTopics) {
  auto game = serverSide(), waiter = connect(), player = connect();
  ASSERT_EQ(waiter->subscribeAndWait("android_snooker_battle"), "1");
  ASSERT_EQ(player->subscribeAndWait("stat_pia"), "1");
  const std::string pairing = R"({"uid":"joe","battle_id":42,"host":"wes"})";
  game->publish("android_snooker_battle", pairing);
  EXPECT_EQ(nextMessage(*waiter, "android_snooker_battle"), pairing);
  game->publish("stat_pia", "{}");
  EXPECT_EQ(nextMessage(*player, "stat_pia"), "{}");
  // And on a player's game topic without owning the name.
  auto watcher = connect();
  ASSERT_EQ(watcher->subscribeAndWait("snooker_pia"), "1");
  game->publish("snooker_pia", R"({"state":9})");
  EXPECT_EQ(nextMessage(*watcher, "snooker_pia"), R"({"state":9})");
}

TEST_F(RelayTest, WrongSecretIsRefusedAndTheConnectionClosed) {
  for (std::string line : {std::string("cmd=auth&secret=wrong"), std::string("cmd=auth&secret=") + kSecret + "x",
                           std::string("cmd=auth")}) {
    auto c = connect();
    c->send(line);
    EXPECT_EQ(c->readLine().value_or("<none>"), "cmd=auth&res=0") << line;
    EXPECT_TRUE(c->waitClosed()) << line;
  }
}

struct LeaveCase {
  const char* name;
  std::vector<std::string> leaverTopics;  // subscribed by the one whose connection drops
  std::vector<std::string> stayerTopics;  // subscribed by bob, who stays
  bool noticeExpected;
};
void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class LeaveNotice : public RelayTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveNotice, GoesToTheCurrentOpponentOnly) {
  const LeaveCase& c = GetParam();
  auto leaver = connect(), bob = connect();
  for (auto& t : c.stayerTopics) ASSERT_EQ(bob->subscribeAndWait(t), "1") << t;
  for (auto& t : c.leaverTopics) ASSERT_EQ(leaver->subscribeAndWait(t), "1") << t;
  leaver->drop();
  if (c.noticeExpected) {
    auto m = nextMessage(*bob, "stat_bob");
    auto j = nlohmann::json::parse(m, nullptr, false);
    EXPECT_EQ(j, nlohmann::json({{"uid", "alice"}})) << m;
  } else {
    EXPECT_TRUE(bob->silentFor(300ms));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeaveNotice,
    ::testing::Values(
        // The app's order on a match: the opponent's game topic, then the own status topic.
        LeaveCase{"matched_player_drops", {"snooker_bob", "stat_alice"}, {"snooker_alice", "stat_bob"}, true},
        LeaveCase{
            "matched_player_drops_either_order", {"stat_alice", "snooker_bob"}, {"stat_bob", "snooker_alice"}, true},
        LeaveCase{"later_match_with_another_opponent",
                  {"snooker_bob", "stat_alice", "snooker_carl"},
                  {"snooker_alice", "stat_bob"},
                  false},
        LeaveCase{"opponent_has_moved_on",
                  {"snooker_bob", "stat_alice"},
                  {"snooker_alice", "stat_bob", "snooker_dan"},
                  false},
        // Owning no name it could not have played; a notice would let anyone
        // end another's match by naming it.
        LeaveCase{"leaver_owned_no_name", {"snooker_bob"}, {"stat_bob"}, false},
        LeaveCase{"lobby_only", {"android_snooker_battle", "stat_alice"}, {"stat_bob", "snooker_alice"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RelayTest, LeaveNoticeForANameThatIsNotUtf8IsStillSent) {
  // Line clients: WebSocket text must be UTF-8, so only they can send such a name.
  auto lines = [this] { return std::make_unique<LineClient>(relay_->port(), 0, relaytest::Transport::Lines); };
  auto leaver = lines(), bob = lines();
  const std::string name = "al\xff\xfe";
  ASSERT_EQ(bob->subscribeAndWait("snooker_" + name), "1");
  ASSERT_EQ(bob->subscribeAndWait("stat_bob"), "1");
  ASSERT_EQ(leaver->subscribeAndWait("snooker_bob"), "1");
  ASSERT_EQ(leaver->subscribeAndWait("stat_" + name), "1");
  leaver->drop();
  auto m = nlohmann::json::parse(nextMessage(*bob, "stat_bob"), nullptr, false);
  EXPECT_TRUE(m.is_object() && m.contains("uid")) << m;
  EXPECT_EQ(bob->subscribeAndWait("still_here"), "1");
}

TEST_F(RelayTest, LeaveNoticeNamesTheLeaverWhenTheOpponentIsOnAnotherLoop) {
  // Several pairs at once, so leavers and stayers sit on different loops.
  constexpr int kPairs = 6;
  std::vector<std::unique_ptr<LineClient>> leavers, stayers;
  for (int i = 0; i < kPairs; ++i) {
    std::string a = "a" + std::to_string(i), b = "b" + std::to_string(i);
    leavers.push_back(connect());
    stayers.push_back(connect());
    ASSERT_EQ(stayers[i]->subscribeAndWait("snooker_" + a), "1");
    ASSERT_EQ(stayers[i]->subscribeAndWait("stat_" + b), "1");
    ASSERT_EQ(leavers[i]->subscribeAndWait("snooker_" + b), "1");
    ASSERT_EQ(leavers[i]->subscribeAndWait("stat_" + a), "1");
  }
  for (auto& l : leavers) l->drop();
  for (int i = 0; i < kPairs; ++i) {
    auto m = nextMessage(*stayers[i], "stat_b" + std::to_string(i));
    EXPECT_EQ(nlohmann::json::parse(m, nullptr, false), nlohmann::json({{"uid", "a" + std::to_string(i)}})) << m;
  }
}

TEST_F(RelayTest, OverLongLineIsRefusedAndClosedWhileOthersAreServed) {
  auto pub = connect(), sub = connect(), bad = connect();
  ASSERT_EQ(pub->subscribeAndWait("stat_lou"), "1");
  ASSERT_EQ(sub->subscribeAndWait("snooker_lou"), "1");
  // The longest line allowed passes.
  const std::string head = "cmd=publish&topic=snooker_lou&message=\"";
  std::string longest = head + std::string(64 * 1024 - head.size() - 1, 'x') + "\"";
  ASSERT_EQ(longest.size(), 64u * 1024u);
  ASSERT_TRUE(pub->send(longest));
  EXPECT_EQ(nextMessage(*sub, "snooker_lou").size(), 64u * 1024u - head.size() + 1);
  // One byte more, sent without a line end: refused before the end comes.
  ASSERT_TRUE(bad->subscribeAndWait("snooker_lou") == "1");
  bad->sendRaw(std::string(64 * 1024 + 1, 'y'));
  EXPECT_EQ(bad->readLine().value_or("<none>"), "cmd=error&reason=line-too-long");
  EXPECT_TRUE(bad->waitClosed());
  pub->publish("snooker_lou", R"({"after":1})");
  EXPECT_EQ(nextMessage(*sub, "snooker_lou"), R"({"after":1})");
}

// The browser build's link: WebSocket beside line clients on the one port.
class WebSocketEndpoint : public RelayTest {
 protected:
  std::unique_ptr<LineClient> client(relaytest::Transport t) {
    return std::make_unique<LineClient>(relay_->port(), 0, t);
  }
};

TEST_F(WebSocketEndpoint, LineAndWebSocketClientsShareTopics) {
  auto web = client(relaytest::Transport::WebSocket), line = client(relaytest::Transport::Lines);
  ASSERT_EQ(web->subscribeAndWait("room"), "1");
  ASSERT_EQ(line->subscribeAndWait("room"), "1");
  web->publish("room", R"({"from":"web","a&b":1})");
  EXPECT_EQ(nextMessage(*line, "room"), R"({"from":"web","a\u0026b":1})");
  EXPECT_EQ(nextMessage(*web, "room"), R"({"from":"web","a\u0026b":1})");
  line->publish("room", R"({"from":"line"})");
  EXPECT_EQ(nextMessage(*web, "room"), R"({"from":"line"})");
}

// A line end inside a frame ends a line there, so a frame cannot smuggle a
// second line past the checks to other clients.
TEST_F(WebSocketEndpoint, ALineEndInsideAFrameCannotForgeALine) {
  auto web = client(relaytest::Transport::WebSocket), lobby = client(relaytest::Transport::Lines);
  ASSERT_EQ(lobby->subscribeAndWait("android_snooker_battle"), "1");
  ASSERT_EQ(web->subscribeAndWait("room"), "1");
  ASSERT_TRUE(web->sendFrame(
      1, "cmd=publish&topic=room&message=hi\r\ncmd=publish&topic=android_snooker_battle&message=forged"));
  // The refusal is answered at once, the publication comes through the fan-out: either may be first.
  std::vector<std::string> got{web->readLine().value_or("<none>"), web->readLine().value_or("<none>")};
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"cmd=error&reason=server-only&topic=android_snooker_battle",
                                           "cmd=publish&topic=room&message=hi"}));
  EXPECT_TRUE(lobby->silentFor(300ms));
}

TEST_F(WebSocketEndpoint, AFrameThatIsNotTextIsRefusedAndClosed) {
  auto web = client(relaytest::Transport::WebSocket), other = client(relaytest::Transport::WebSocket);
  ASSERT_EQ(web->subscribeAndWait("room"), "1");
  ASSERT_TRUE(web->sendFrame(2, "cmd=keep"));
  EXPECT_EQ(web->readLine().value_or("<none>"), "cmd=error&reason=not-text");
  EXPECT_TRUE(web->waitClosed());
  EXPECT_EQ(other->subscribeAndWait("room"), "1");
}

struct HandshakeCase {
  const char* name;
  std::string request;
  const char* answer;  // the first line the relay sends back, or "" for none
};

class BadHandshake : public RelayTest, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(BadHandshake, IsRefusedAndClosed) {
  auto bad = std::make_unique<LineClient>(relay_->port(), 0, relaytest::Transport::Lines);
  ASSERT_TRUE(bad->sendRaw(GetParam().request));
  if (*GetParam().answer) EXPECT_EQ(bad->readLine().value_or("<none>").rfind(GetParam().answer, 0), 0u);
  EXPECT_TRUE(bad->waitClosed());
  EXPECT_EQ(connect()->subscribeAndWait("still_served"), "1");
}

INSTANTIATE_TEST_SUITE_P(
    WebSocket, BadHandshake,
    ::testing::Values(HandshakeCase{"no_upgrade", "GET / HTTP/1.1\r\nHost: relay\r\n\r\n", "HTTP/1.1 400"},
                      HandshakeCase{"no_key",
                                    "GET / HTTP/1.1\r\nHost: relay\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Version: 13\r\n\r\n",
                                    "HTTP/1.1 400"},
                      HandshakeCase{"not_http", "GET nonsense\r\n\r\n", ""},
                      HandshakeCase{"endless_header",
                                    "GET / HTTP/1.1\r\nHost: relay\r\nX-Pad: " + std::string(20000, 'x'), ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct BudgetCase {
  const char* name;
  std::size_t softBytes, hardBytes;
  double softSeconds, writeTimeoutSeconds;
  int batches;                     // of 32 publications of about 1 KiB
  std::chrono::milliseconds idle;  // the slow reader's pause before it reads at all
};
void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class SlowReader : public RelayTest, public ::testing::WithParamInterface<BudgetCase> {
 protected:
  server::relay::RelayConfig config() override {
    auto c = RelayTest::config();
    const BudgetCase& b = GetParam();
    c.outputSoftLimitBytes = b.softBytes;
    c.outputHardLimitBytes = b.hardBytes;
    c.outputSoftLimitSeconds = b.softSeconds;
    c.writeTimeoutSeconds = b.writeTimeoutSeconds;
    c.sendBufferBytes = 16 << 10;  // keep the kernel's share small and predictable
    c.commandsPerSecond = 0;       // the publisher is far faster than a player: the output budget is tested here
    return c;
  }
  static std::string batch(int b, int perBatch) {
    static const std::string pad(1000, 'p');
    std::string burst;
    for (int i = 0; i < perBatch; ++i)
      burst += "cmd=publish&topic=snooker_sly&message={\"seq\":" + std::to_string(b * perBatch + i) + ",\"pad\":\"" +
               pad + "\"}\r\n";
    return burst;
  }
};

TEST_P(SlowReader, IsCutWhileOthersKeepBeingServed) {
  const BudgetCase& bc = GetParam();
  auto pub = connect(), fast = connect(), slow = connect(16 << 10);
  ASSERT_EQ(pub->subscribeAndWait("stat_sly"), "1");
  ASSERT_EQ(fast->subscribeAndWait("snooker_sly"), "1");
  ASSERT_EQ(slow->subscribeAndWait("snooker_sly"), "1");

  // The fast reader confirms each batch before the next, so its own queue
  // stays far below any budget while the slow one, reading nothing, grows.
  constexpr int kPerBatch = 32;
  int received = 0;
  for (int b = 0; b < bc.batches; ++b) {
    ASSERT_TRUE(pub->sendRaw(batch(b, kPerBatch)));
    for (int i = 0; i < kPerBatch; ++i, ++received) {
      auto m = nlohmann::json::parse(nextMessage(*fast, "snooker_sly"), nullptr, false);
      ASSERT_FALSE(m.is_discarded()) << "at " << received;
      ASSERT_EQ(m.value("seq", -1), received);
    }
  }

  // The slow reader gets a prefix in order, then the relay closes it.
  std::this_thread::sleep_for(bc.idle);
  int got = 0;
  bool inOrder = true;
  for (;;) {
    auto line = slow->readLine(3s);
    if (!line) break;
    auto m = nlohmann::json::parse(server::parseFields(*line).getOr("message"), nullptr, false);
    if (m.is_discarded() || m.value("seq", -1) != got) inOrder = false;
    ++got;
  }
  EXPECT_TRUE(slow->closedByPeer());
  EXPECT_TRUE(inOrder);
  EXPECT_LT(got, received);
  // Everyone else is still served.
  pub->publish("snooker_sly", R"({"after":1})");
  EXPECT_EQ(nextMessage(*fast, "snooker_sly"), R"({"after":1})");
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowReader,
                         ::testing::Values(
                             // 8 MiB against a 1 MiB hard limit: cut at once.
                             BudgetCase{"over_the_hard_limit", 256 << 10, 1 << 20, 60, 30, 256, 0ms},
                             // 2 MiB, over the soft limit and under the hard one: cut after the hold time.
                             BudgetCase{"over_the_soft_limit_too_long", 128 << 10, 64 << 20, 0.3, 30, 64, 1500ms},
                             // Within both limits, but the socket takes nothing: the write times out.
                             BudgetCase{"write_makes_no_progress", 64 << 20, 64 << 20, 60, 0.3, 64, 1500ms}),
                         [](const auto& info) { return std::string(info.param.name); });

class BriefBacklog : public RelayTest {
 protected:
  server::relay::RelayConfig config() override {
    auto c = RelayTest::config();
    c.outputSoftLimitBytes = 64 << 10;
    c.outputSoftLimitSeconds = 3;
    c.sendBufferBytes = 16 << 10;
    c.commandsPerSecond = 0;  // as in SlowReader
    return c;
  }
};

TEST_F(BriefBacklog, OverTheSoftLimitForLessThanItsHoldTimeIsKept) {
  auto pub = connect(), reader = connect(16 << 10);
  ASSERT_EQ(pub->subscribeAndWait("stat_bri"), "1");
  ASSERT_EQ(reader->subscribeAndWait("snooker_bri"), "1");
  const std::string pad(1000, 'q');
  std::string burst;
  for (int i = 0; i < 512; ++i)  // about 512 KiB, eight times the soft limit
    burst += "cmd=publish&topic=snooker_bri&message={\"seq\":" + std::to_string(i) + ",\"p\":\"" + pad + "\"}\r\n";
  ASSERT_TRUE(pub->sendRaw(burst));
  std::this_thread::sleep_for(100ms);
  for (int i = 0; i < 512; ++i) {
    auto m = nlohmann::json::parse(nextMessage(*reader, "snooker_bri"), nullptr, false);
    ASSERT_EQ(m.value("seq", -1), i);
  }
  EXPECT_EQ(reader->subscribeAndWait("still_here"), "1");
}

class KeepAlive : public RelayTest {
 protected:
  server::relay::RelayConfig config() override {
    auto c = RelayTest::config();
    c.keepAliveIdleSeconds = 7;
    return c;
  }
};

// The kernel's view of the relay's end of a connection: /proc/net/tcp names
// the pending timer ("tr" 2 = keep-alive) and its time left in clock ticks.
TEST_F(KeepAlive, IsArmedOnEveryConnectionWithTheConfiguredIdleTime) {
  auto c = connect();
  ASSERT_EQ(c->subscribeAndWait("android_snooker_battle"), "1");
  char local[32], remote[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", relay_->port());
  std::snprintf(remote, sizeof remote, "0100007F:%04X", c->localPort());
  // While the reply is unacknowledged (the client's ACK may be delayed) the
  // kernel shows the retransmit timer instead: wait for the send queue to drain.
  auto sendQueue = [&] {
    std::ifstream tcp("/proc/net/tcp");
    std::string line, sl, loc, rem, st, queues;
    while (std::getline(tcp, line)) {
      std::istringstream in(line);
      in >> sl >> loc >> rem >> st >> queues;
      if (loc == local && rem == remote) return queues.substr(0, queues.find(':'));
    }
    return std::string();
  };
  for (int i = 0; i < 100 && sendQueue() != "00000000"; ++i) std::this_thread::sleep_for(10ms);
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  bool found = false;
  while (std::getline(tcp, line)) {
    std::istringstream in(line);
    std::string sl, loc, rem, st, queues, timer;
    in >> sl >> loc >> rem >> st >> queues >> timer;
    if (loc != local || rem != remote) continue;
    found = true;
    EXPECT_EQ(st, "01");  // established
    auto colon = timer.find(':');
    ASSERT_NE(colon, std::string::npos) << line;
    EXPECT_EQ(timer.substr(0, colon), "02") << "no keep-alive timer: " << line;
    double seconds = static_cast<double>(std::stoul(timer.substr(colon + 1), nullptr, 16)) / ::sysconf(_SC_CLK_TCK);
    EXPECT_GT(seconds, 3.0) << line;
    EXPECT_LE(seconds, 7.0) << line;
  }
  EXPECT_TRUE(found) << "no line for " << local << " " << remote;
}

class CommandFlood : public RelayTest {
 protected:
  server::relay::RelayConfig config() override {
    auto c = RelayTest::config();
    c.outputSoftLimitBytes = 64 << 10;
    c.outputHardLimitBytes = 256 << 10;
    c.sendBufferBytes = 16 << 10;
    // The answers alone must trip the output budget, before any command limit.
    c.commandsPerSecond = 0;
    c.maxSubscriptionsPerConnection = 0;
    return c;
  }
};

TEST_F(CommandFlood, ClientThatNeverReadsItsAnswersIsCut) {
  auto flooder = connect(16 << 10), other = connect();
  std::string burst;
  for (int i = 0; i < 20000; ++i) burst += "cmd=subscribe&topic=t" + std::to_string(i) + "\r\n";  // ~600 KB of answers
  ASSERT_TRUE(flooder->sendRaw(burst));
  EXPECT_TRUE(flooder->goneWithoutReading(20s));
  EXPECT_EQ(other->subscribeAndWait("t1"), "1");
}

// Stopping must end every loop whatever each is doing at that moment, here
// a periodic check due every 20 ms on each of 8 loops.
TEST(RelayLifecycle, StopAlwaysReturns) {
  for (int round = 0; round < 200; ++round) {
    boost::asio::io_context ctx;
    server::relay::RelayConfig c;
    c.port = 0;
    c.threads = 8;
    c.outputSoftLimitSeconds = 0.02;
    server::relay::RelayServer relay(ctx, c);
    relay.start();
    std::thread t([&] { ctx.run(); });
    {
      LineClient client(relay.port());
      ASSERT_EQ(client.subscribeAndWait("snooker_x"), "1");
      // Land the stop close to a tick, a little earlier or later each round.
      std::this_thread::sleep_for(std::chrono::microseconds(19000 + round * 10));
      relay.stop();  // a hang here is the failure (ctest's time-out ends it)
    }
    t.join();
  }
}

// stop() from another thread while the acceptor is busy on ctx: the
// acceptor and its state were once touched from both threads at once
// (ThreadSanitizer saw it); after stop nothing is accepted any more.
TEST(RelayLifecycle, StopFromAnotherThreadWhileConnectionsArrive) {
  auto connectOnce = [](std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
  };
  for (int round = 0; round < 30; ++round) {
    boost::asio::io_context ctx;
    server::relay::RelayConfig c;
    c.port = 0;
    c.threads = 2;
    server::relay::RelayServer relay(ctx, c);
    relay.start();
    const std::uint16_t port = relay.port();
    std::thread t([&] { ctx.run(); });
    std::atomic<bool> done{false};
    std::thread connector([&] {
      while (!done) connectOnce(port);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + round % 5));
    relay.stop();
    EXPECT_FALSE(connectOnce(port)) << "round " << round;
    done = true;
    connector.join();
    t.join();
  }
}

// The binary, as scripts and the all-in-one start it.
class Process {
 public:
  explicit Process(std::vector<std::string> args) {
    int out[2], err[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Process() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }
  std::string stdoutLine(std::chrono::milliseconds timeout) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char c;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      if (::read(out_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }
  // Sends `sig` and waits for the exit; returns the exit status or -1.
  int stop(int sig, std::chrono::milliseconds timeout) {
    ::kill(pid_, sig);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  std::string allStderr() {
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(err_, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
    return all;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
};

TEST(RelayBinary, ServesFromItsConfigAndStopsOnSigterm) {
  Process relay({POOL_RELAY_BINARY, "--config", POOL_RELAY_CONFIG, "--listen", "127.0.0.1:0"});
  std::string line = relay.stdoutLine(10s);
  ASSERT_EQ(line.rfind("listening 127.0.0.1:", 0), 0u) << line;
  auto port = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
  ASSERT_NE(port, 0);
  {
    LineClient game(port), wrong(port), player(port);
    // The shipped settings carry the development secret the game server uses.
    game.send("cmd=auth&secret=local-dev-secret-change-me");
    EXPECT_EQ(game.readLine().value_or(""), "cmd=auth&res=1");
    wrong.send("cmd=auth&secret=guess-me-not");
    EXPECT_EQ(wrong.readLine().value_or(""), "cmd=auth&res=0");
    EXPECT_EQ(player.subscribeAndWait("android_snooker_battle"), "1");
    game.publish("android_snooker_battle", R"({"uid":"x","battle_id":1})");
    EXPECT_EQ(nextMessage(player, "android_snooker_battle"), R"({"uid":"x","battle_id":1})");
    EXPECT_EQ(relay.stop(SIGTERM, 10s), 0);
    EXPECT_TRUE(player.waitClosed());
  }
  std::string log = relay.allStderr();
  EXPECT_EQ(log.find("local-dev-secret-change-me"), std::string::npos) << log;
  EXPECT_EQ(log.find("guess-me-not"), std::string::npos) << log;
  EXPECT_NE(log.find("failed to authenticate"), std::string::npos) << log;
}

// Players' connections outnumber the usual soft limit on descriptors: the
// relay raises its own rather than refusing players past it.
TEST(RelayBinary, ServesMoreConnectionsThanTheSoftLimitItWasStartedWith) {
  constexpr rlim_t kStartedWith = 64;
  constexpr int kPlayers = 150;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 2 * kPlayers + 64) GTEST_SKIP() << "hard limit too low";
  rlimit low = saved;
  low.rlim_cur = kStartedWith;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  Process relay({POOL_RELAY_BINARY, "--config", POOL_RELAY_CONFIG, "--listen", "127.0.0.1:0"});
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  std::string line = relay.stdoutLine(10s);
  ASSERT_EQ(line.rfind("listening 127.0.0.1:", 0), 0u) << line;
  auto port = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
  std::vector<std::unique_ptr<LineClient>> players;
  for (int i = 0; i < kPlayers; ++i) {
    players.push_back(std::make_unique<LineClient>(port));
    ASSERT_EQ(players.back()->subscribeAndWait("stat_p" + std::to_string(i)), "1") << "player " << i;
  }
  EXPECT_EQ(relay.stop(SIGTERM, 10s), 0);
}

TEST(RelayBinary, RefusesABadConfig) {
  Process relay({POOL_RELAY_BINARY, "--config", "/nonexistent/relay.json"});
  EXPECT_EQ(relay.stop(0, 10s), 2);  // signal 0: just wait for it to exit
}

}  // namespace
