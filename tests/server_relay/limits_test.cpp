// The relay's per-connection limits: each one refuses or cuts the client that
// trips it, alone, with a clear error, and lets a player's traffic through.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "common/config.h"
#include "relay/relay_server.h"
#include "relay_client.h"
#include "common/name_token.h"

namespace {

using relaytest::LineClient;
using namespace std::chrono_literals;

constexpr const char* kSecret = "limits-secret";

class Limits : public ::testing::Test {
 protected:
  void TearDown() override { stop(); }

  void start(server::relay::RelayConfig c) {
    c.host = "127.0.0.1";
    c.port = 0;
    c.threads = 2;
    c.serverSecret = kSecret;
    relay_ = std::make_unique<server::relay::RelayServer>(ctx_, std::move(c));
    relay_->start();
    thread_ = std::thread([this] { ctx_.run(); });
  }
  void stop() {
    if (!relay_) return;
    relay_->stop();
    thread_.join();
    relay_.reset();
  }
  std::unique_ptr<LineClient> connect() { return std::make_unique<LineClient>(relay_->port()); }
  std::unique_ptr<LineClient> serverSide() {
    auto c = connect();
    c->send(std::string("cmd=auth&secret=") + kSecret);
    EXPECT_EQ(c->readLine(), "cmd=auth&res=1");
    return c;
  }

  boost::asio::io_context ctx_;
  std::unique_ptr<server::relay::RelayServer> relay_;
  std::thread thread_;
};

// The relay's log lines while it lives (they go to stderr).
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    std::snprintf(path_, sizeof path_, "/tmp/relay-log-XXXXXX");
    int fd = ::mkstemp(path_);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCapture() {
    restore();
    ::unlink(path_);
  }
  std::string text() {
    restore();
    std::ifstream in(path_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  int saved_ = -1;
  char path_[32];
};

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(Limits, DefaultsLetTheAppsOwnTrafficThrough) {
  server::relay::RelayConfig defaults;
  EXPECT_GE(defaults.maxSubscriptionsPerConnection, 3u);  // lobby, opponent's game topic, own status topic
  EXPECT_GE(defaults.maxNamesPerConnection, 1u);
  start(defaults);
  // Two players as the app drives them: the lobby, then a match, then a
  // second match on the same connections, publishing at play pace.
  auto ann = connect(), bob = connect();
  for (int match = 0; match < 2; ++match) {
    std::string a = "ann" + std::to_string(match), b = "bob" + std::to_string(match);
    for (auto [c, self, opp] : {std::tuple{ann.get(), a, b}, std::tuple{bob.get(), b, a}}) {
      ASSERT_EQ(c->subscribeAndWait("android_snooker_battle"), "1");
      ASSERT_TRUE(c->unsubscribe("android_snooker_battle"));
      ASSERT_EQ(c->readLine(), "cmd=unsubscribe&res=1&topic=android_snooker_battle");
      if (match > 0) {
        std::string lastOpp = (c == ann.get() ? "bob" : "ann") + std::to_string(match - 1);
        std::string lastSelf = (c == ann.get() ? "ann" : "bob") + std::to_string(match - 1);
        ASSERT_TRUE(c->unsubscribe("snooker_" + lastOpp));
        ASSERT_TRUE(c->unsubscribe("stat_" + lastSelf));
        ASSERT_TRUE(c->readLine());
        ASSERT_TRUE(c->readLine());
      }
      ASSERT_EQ(c->subscribeAndWait("snooker_" + opp), "1");
      ASSERT_EQ(c->subscribeAndWait("stat_" + self), "1");
    }
    for (int shot = 0; shot < 30; ++shot) {
      ASSERT_TRUE(ann->publish("snooker_" + a, "{\"state\":3,\"n\":" + std::to_string(shot) + "}"));
      EXPECT_EQ(bob->readLine(),
                "cmd=publish&topic=snooker_" + a + "&message={\"state\":3,\"n\":" + std::to_string(shot) + "}");
      ASSERT_TRUE(bob->send("cmd=keep"));
      EXPECT_EQ(bob->readLine(), "cmd=keep&res=1");  // in a match the heartbeat is answered
      std::this_thread::sleep_for(5ms);
    }
  }
  EXPECT_TRUE(ann->silentFor(100ms));
}

TEST_F(Limits, SubscriptionsPastTheLimitAreRefusedAndNotMade) {
  server::relay::RelayConfig c;
  c.maxSubscriptionsPerConnection = 3;
  start(c);
  auto greedy = connect(), publisher = serverSide();
  for (const char* t : {"android_snooker_battle", "snooker_x", "stat_me"}) ASSERT_EQ(greedy->subscribeAndWait(t), "1");
  ASSERT_TRUE(greedy->subscribe("extra"));
  EXPECT_EQ(greedy->readLine(), "cmd=error&reason=too-many-subscriptions&topic=extra");
  // Subscribing again what it holds is no new subscription.
  EXPECT_EQ(greedy->subscribeAndWait("snooker_x"), "1");
  // Nothing on the refused topic reaches it, and it is still served.
  ASSERT_TRUE(publisher->publish("extra", "{}"));
  ASSERT_TRUE(publisher->publish("snooker_x", "{\"ok\":1}"));
  EXPECT_EQ(greedy->readLine(), "cmd=publish&topic=snooker_x&message={\"ok\":1}");
  // Giving one up makes room.
  ASSERT_TRUE(greedy->unsubscribe("android_snooker_battle"));
  EXPECT_EQ(greedy->readLine(), "cmd=unsubscribe&res=1&topic=android_snooker_battle");
  EXPECT_EQ(greedy->subscribeAndWait("extra"), "1");
  // Another connection, and the server side, have their own count.
  auto other = connect();
  for (const char* t : {"a", "b", "c"}) EXPECT_EQ(other->subscribeAndWait(t), "1");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(publisher->subscribeAndWait("srv" + std::to_string(i)), "1");
}

TEST_F(Limits, NameClaimsPastTheLimitAreRefusedAndTheNameStaysFree) {
  server::relay::RelayConfig c;
  c.maxNamesPerConnection = 1;
  start(c);
  auto squatter = connect();
  ASSERT_EQ(squatter->subscribeAndWait("stat_mine"), "1");
  EXPECT_EQ(squatter->subscribeAndWait("stat_mine"), "1");  // the same name again is no new claim
  ASSERT_TRUE(squatter->subscribe("stat_victim"));
  EXPECT_EQ(squatter->readLine(), "cmd=error&reason=too-many-names&topic=stat_victim");
  // The victim owns its name and publishes; the squatter may not.
  auto victim = connect();
  EXPECT_EQ(victim->subscribeAndWait("stat_victim"), "1");
  ASSERT_TRUE(squatter->publish("snooker_victim", "{}"));
  EXPECT_EQ(squatter->readLine(), "cmd=error&reason=not-owner&topic=snooker_victim");
  // Letting go of its name lets the connection claim another.
  ASSERT_TRUE(squatter->unsubscribe("stat_mine"));
  EXPECT_EQ(squatter->readLine(), "cmd=unsubscribe&res=1&topic=stat_mine");
  EXPECT_EQ(squatter->subscribeAndWait("stat_other"), "1");
}

TEST_F(Limits, ACommandFloodCutsTheFlooderAloneAndAPlayersPaceIsKept) {
  server::relay::RelayConfig c;
  c.commandsPerSecond = 20;
  c.commandBurst = 10;
  start(c);
  auto steady = connect(), flooder = connect(), watcher = connect(), server = serverSide();
  ASSERT_EQ(watcher->subscribeAndWait("snooker_steady"), "1");  // 1 of the watcher's 10
  ASSERT_EQ(steady->subscribeAndWait("stat_steady"), "1");

  // The burst itself is allowed at once; then the rate holds for as long as
  // the client keeps to it: 30 commands at 10 a second, three times the burst.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(steady->send("cmd=keep"));
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(steady->publish("snooker_steady", std::to_string(i)));
    ASSERT_EQ(watcher->readLine(), "cmd=publish&topic=snooker_steady&message=" + std::to_string(i));
  }

  // Past the burst the flooder is told and cut; its name is given up.
  ASSERT_EQ(flooder->subscribeAndWait("stat_flood"), "1");
  std::string burst;
  for (int i = 0; i < 50; ++i) burst += "cmd=keep\r\n";
  ASSERT_TRUE(flooder->sendRaw(burst));
  EXPECT_EQ(flooder->readLine(), "cmd=error&reason=too-many-commands");
  EXPECT_TRUE(flooder->waitClosed());
  EXPECT_EQ(connect()->subscribeAndWait("stat_flood"), "1");

  // Nobody else noticed; the server side has no such limit.
  ASSERT_TRUE(steady->publish("snooker_steady", "after"));
  EXPECT_EQ(watcher->readLine(), "cmd=publish&topic=snooker_steady&message=after");
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(server->publish("snooker_steady", std::to_string(i)));
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(watcher->readLine(), "cmd=publish&topic=snooker_steady&message=" + std::to_string(i));
}

TEST_F(Limits, RefusalsAreLoggedAsACountNotALineEach) {
  server::relay::RelayConfig c;
  c.commandsPerSecond = 0;
  c.refusalLogSeconds = 60;
  StderrCapture log;
  start(c);
  auto pest = connect();
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += "cmd=publish&topic=snooker_someone&message={}\r\n";
  ASSERT_TRUE(pest->sendRaw(burst));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(pest->readLine(), "cmd=error&reason=not-owner&topic=snooker_someone");
  pest.reset();  // closing reports what was held back
  std::this_thread::sleep_for(200ms);
  stop();
  std::string text = log.text();
  EXPECT_EQ(countOf(text, "refused publish on \"snooker_someone\""), 1) << text;
  EXPECT_EQ(
      countOf(text, "999 more refusals not logged one by one (last: publish: the connection does not own the name)"), 1)
      << text;
  EXPECT_LT(countOf(text, "\n"), 10) << text;
}

TEST_F(Limits, HeldBackRefusalsAreReportedOnceTheirIntervalIsOver) {
  server::relay::RelayConfig c;
  c.refusalLogSeconds = 0.3;
  StderrCapture log;
  start(c);
  auto pest = connect();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pest->publish("android_snooker_battle", "{}"));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(pest->readLine(), "cmd=error&reason=server-only&topic=android_snooker_battle");
  std::this_thread::sleep_for(2500ms);  // the connection stays open: the periodic check reports them
  std::string text = log.text();
  EXPECT_EQ(countOf(text, "refused publish on \"android_snooker_battle\""), 1) << text;
  EXPECT_EQ(countOf(text, "4 more refusals not logged one by one"), 1) << text;
}

TEST(LimitsConfig, SettingsAreReadAndNonsenseIsRefused) {
  auto c = server::relay::RelayConfig::fromJson(nlohmann::json{{"maxSubscriptionsPerConnection", 5},
                                                               {"maxNamesPerConnection", 0},
                                                               {"commandsPerSecond", 12.5},
                                                               {"commandBurst", 30},
                                                               {"refusalLogSeconds", 2}});
  EXPECT_EQ(c.maxSubscriptionsPerConnection, 5u);
  EXPECT_EQ(c.maxNamesPerConnection, 0u);
  EXPECT_EQ(c.commandsPerSecond, 12.5);
  EXPECT_EQ(c.commandBurst, 30);
  EXPECT_EQ(c.refusalLogSeconds, 2);
  EXPECT_THROW(server::relay::RelayConfig::fromJson(nlohmann::json{{"commandBurst", "lots"}}), server::ConfigError);

  // The repository's settings file spells the defaults out.
  auto shipped = server::relay::RelayConfig::fromJson(server::loadConfigFile(POOL_RELAY_CONFIG));
  server::relay::RelayConfig defaults;
  EXPECT_EQ(shipped.maxSubscriptionsPerConnection, defaults.maxSubscriptionsPerConnection);
  EXPECT_EQ(shipped.maxNamesPerConnection, defaults.maxNamesPerConnection);
  EXPECT_EQ(shipped.commandsPerSecond, defaults.commandsPerSecond);
  EXPECT_EQ(shipped.commandBurst, defaults.commandBurst);
  EXPECT_EQ(shipped.refusalLogSeconds, defaults.refusalLogSeconds);

  struct Bad {
    const char* what;
    nlohmann::json settings;
  } bad[] = {{"negative rate", {{"commandsPerSecond", -1}}},
             {"burst under one", {{"commandsPerSecond", 10}, {"commandBurst", 0.5}}},
             {"negative log interval", {{"refusalLogSeconds", -1}}}};
  for (const auto& b : bad) {
    boost::asio::io_context ctx;
    EXPECT_THROW({ server::relay::RelayServer s(ctx, server::relay::RelayConfig::fromJson(b.settings)); },
                 server::ConfigError)
        << b.what;
  }
}

}  // namespace

TEST_F(Limits, AConnectionSilentInAMatchIsCutAndItsNameFreedWhileQuietLobbyPlayersStay) {
  server::relay::RelayConfig c;
  c.matchSilenceSeconds = 1;
  start(c);
  auto lobby = connect(), ann = connect(), bob = connect();
  ASSERT_EQ(lobby->subscribeAndWait("android_snooker_battle"), "1");
  ASSERT_EQ(lobby->subscribeAndWait("stat_lee"), "1");
  // The app's order: the opponent's game topic, then the own status topic.
  for (auto [cl, self, opp] : {std::tuple{ann.get(), "ann", "bob"}, std::tuple{bob.get(), "bob", "ann"}}) {
    ASSERT_EQ(cl->subscribeAndWait(std::string("snooker_") + opp), "1");
    ASSERT_EQ(cl->subscribeAndWait(std::string("stat_") + self), "1");
  }
  // Bob keeps his heartbeat and hears each one answered; Ann goes quiet.
  const auto start = std::chrono::steady_clock::now();
  std::optional<std::string> notice;
  while (std::chrono::steady_clock::now() - start < 4s && !notice) {
    ASSERT_TRUE(bob->send("cmd=keep"));
    auto line = bob->readLine(1s);
    ASSERT_TRUE(line);
    if (*line != "cmd=keep&res=1") notice = line;
    std::this_thread::sleep_for(250ms);
  }
  ASSERT_TRUE(notice);
  EXPECT_EQ(*notice, R"(cmd=publish&topic=stat_bob&message={"uid":"ann"})");
  EXPECT_TRUE(ann->waitClosed(1s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
  // Her name is free for her return; Bob and the quiet lobby player stay.
  EXPECT_EQ(connect()->subscribeAndWait("stat_ann"), "1");
  EXPECT_EQ(lobby->subscribeAndWait("stat_lee"), "1");
  ASSERT_TRUE(bob->send("cmd=keep"));
  EXPECT_EQ(bob->readLine(), "cmd=keep&res=1");
}

TEST_F(Limits, AValidNameTokenTakesTheNameOverFromAStaleConnectionWithoutALeaveNotice) {
  start(server::relay::RelayConfig{});
  auto stale = connect(), bob = connect();
  ASSERT_EQ(stale->subscribeAndWait("snooker_bob"), "1");
  ASSERT_EQ(stale->subscribeAndWait("stat_ann"), "1");
  ASSERT_EQ(bob->subscribeAndWait("snooker_ann"), "1");
  ASSERT_EQ(bob->subscribeAndWait("stat_bob"), "1");
  const std::string token = server::nameToken(kSecret, "ann");
  ASSERT_EQ(token.size(), 64u);
  struct Claim {
    const char* token;
    std::vector<std::string> replies;
  };
  const std::string wrongName = server::nameToken(kSecret, "bob");
  const Claim refused[] = {
      {"", {"cmd=subscribe&res=0&topic=stat_ann"}},
      {"0123", {"cmd=error&reason=bad-token&topic=stat_ann", "cmd=subscribe&res=0&topic=stat_ann"}},
      {wrongName.c_str(), {"cmd=error&reason=bad-token&topic=stat_ann", "cmd=subscribe&res=0&topic=stat_ann"}},
  };
  for (const Claim& c : refused) {
    SCOPED_TRACE(c.token);
    auto other = connect();
    ASSERT_TRUE(other->send(std::string("cmd=subscribe&topic=stat_ann") + (*c.token ? "&token=" : "") + c.token));
    for (const std::string& r : c.replies) EXPECT_EQ(other->readLine(), r);
    EXPECT_TRUE(other->publish("snooker_ann", "x"));
    EXPECT_EQ(other->readLine(), "cmd=error&reason=not-owner&topic=snooker_ann");
  }
  // Ann's device is back on a new connection with its token.
  auto back = connect();
  ASSERT_EQ(back->subscribeAndWait("snooker_bob"), "1");
  ASSERT_TRUE(back->send("cmd=subscribe&topic=stat_ann&token=" + token));
  EXPECT_EQ(back->readLine(), "cmd=subscribe&res=1&topic=stat_ann");
  EXPECT_TRUE(stale->waitClosed(2s));
  ASSERT_TRUE(back->publish("snooker_ann", "resumed"));
  EXPECT_EQ(bob->readLine(), "cmd=publish&topic=snooker_ann&message=resumed");
  // Bob is told nothing of the stale connection's end.
  EXPECT_TRUE(bob->silentFor(300ms));
  // And when the returned connection goes, he is told as always.
  back->drop();
  EXPECT_EQ(bob->readLine(), R"(cmd=publish&topic=stat_bob&message={"uid":"ann"})");
}
