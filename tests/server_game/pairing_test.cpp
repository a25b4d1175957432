// Pairing: atomic under load, the waiter whose app has gone, and the joiner
// that arrives before the waiter listens in the lobby.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "test_support.h"

using namespace testsupport;
using nlohmann::json;

namespace {

json search(ServerFixture& s, const std::string& dev, const std::string& uid, const std::string& type = "8") {
  auto a = s.get("/api/battle.php", {{"device_id", dev}, {"uid", uid}, {"plat", "android"}, {"type", type}});
  EXPECT_EQ(a.status, 200) << a.body;
  return a.json();
}

server::game::GameServerConfig withPairing(int ttlSeconds, int graceMs, int keepSeconds) {
  auto c = ServerFixture::testConfig();
  c.pairing.waiterTtlSeconds = ttlSeconds;
  c.pairing.lobbyGraceMs = graceMs;
  c.pairing.pairingKeepSeconds = keepSeconds;
  return c;
}

TEST(Pairing, NeverWithItselfNorAcrossTypes) {
  ServerFixture s;
  EXPECT_EQ(search(s, "d1", "Ann").at("res"), 0);
  EXPECT_EQ(search(s, "d1", "Ann").at("res"), 0);  // the same device again
  EXPECT_EQ(search(s, "d2", "Bob", "9").at("res"), 0);
  json j = search(s, "d3", "Cid", "9");
  EXPECT_EQ(j.at("res"), 1);
  EXPECT_EQ(j.at("battle_uid"), "Bob");
  j = search(s, "d4", "Dee", "8");
  EXPECT_EQ(j.at("res"), 1);
  EXPECT_EQ(j.at("battle_uid"), "Ann");
  EXPECT_EQ(search(s, "d5", "Eve", "8").at("res"), 0);  // Ann is taken
}

TEST(Pairing, OnlyPlayersWhoChoseTheSameTableModelArePaired) {
  // "" sends no model at all, as every app from before the Pro table does.
  struct Case {
    const char *waiter, *joiner;
    bool paired;
  } cases[] = {{"", "", true},        {"classic", "classic", true}, {"pro", "pro", true},      {"", "classic", true},
               {"classic", "", true}, {"classic", "pro", false},    {"pro", "classic", false}, {"", "pro", false},
               {"pro", "", false}};
  ServerFixture s;
  int n = 0;
  auto ask = [&](const std::string& who, const std::string& model) {
    std::vector<std::pair<std::string, std::string>> q{
        {"device_id", "d" + who}, {"uid", who}, {"plat", "android"}, {"type", "8"}};
    if (!model.empty()) q.emplace_back("model", model);
    return s.get("/api/battle.php", q);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("waiter '") + c.waiter + "', joiner '" + c.joiner + "'");
    const std::string w = "W" + std::to_string(++n), j = "J" + std::to_string(n);
    ASSERT_EQ(ask(w, c.waiter).json().at("res"), 0);
    auto joined = ask(j, c.joiner).json();
    EXPECT_EQ(joined.at("res"), c.paired ? 1 : 0);
    if (c.paired) {
      EXPECT_EQ(joined.at("battle_uid"), w);
    }
    // Whoever still waits is gone before the next case.
    s.advance(int64_t{ServerFixture::testConfig().pairing.waiterTtlSeconds} * 1000 + 1);
  }
  for (const char* bad : {"Pro", "", "wood"}) {
    auto a = s.get("/api/battle.php",
                   {{"device_id", "dx"}, {"uid", "Xan"}, {"plat", "android"}, {"type", "8"}, {"model", bad}});
    EXPECT_EQ(a.status, 400) << bad;
  }
}

TEST(Pairing, LongestWaitingPlayerFirst) {
  // Two waiters can only stand side by side when they can't be paired with
  // each other: the same match name on two devices, let in here.
  auto config = ServerFixture::testConfig();
  config.pairing.oneDevicePerName = false;
  ServerFixture s(config);
  EXPECT_EQ(search(s, "d1", "Twin").at("res"), 0);
  s.advance(1000);
  EXPECT_EQ(search(s, "d2", "Twin").at("res"), 0);
  s.advance(1000);
  EXPECT_EQ(search(s, "d1", "Twin").at("res"), 0);  // a refresh keeps d1's place
  auto j = search(s, "d3", "Joe");
  ASSERT_EQ(j.at("res"), 1);
  // Which Twin was taken shows in d1's next search: a pairing to pick up.
  auto d1 = search(s, "d1", "Twin");
  EXPECT_EQ(d1.at("res"), 1);
  EXPECT_EQ(d1.at("battle_uid"), "Joe");
  EXPECT_EQ(d1.at("battle_id"), j.at("battle_id"));
}

TEST(Pairing, AMatchNameInUseOnAnotherDeviceIsRefusedUntilItHasBeenQuiet) {
  ServerFixture s;
  EXPECT_EQ(search(s, "d1", "Twin").at("res"), 0);
  s.advance(1000);
  auto twin = s.get("/api/battle.php", {{"device_id", "d2"}, {"uid", "Twin"}, {"plat", "android"}, {"type", "8"}});
  EXPECT_EQ(twin.status, 409);
  EXPECT_EQ(twin.json().at("res"), -1);
  EXPECT_EQ(twin.json().at("error"), "name-owned");
  // The second device never stood in the queue: the next player meets the first.
  auto j = search(s, "d3", "Joe");
  ASSERT_EQ(j.at("res"), 1);
  EXPECT_EQ(j.at("battle_uid"), "Twin");
  EXPECT_EQ(search(s, "d1", "Twin").at("res"), 1) << "the pairing is the first device's";
  // Once the first device has been quiet for a waiter's time to live, the
  // name may move to another device.
  s.advance(int64_t{ServerFixture::testConfig().pairing.waiterTtlSeconds} * 1000 + 1);
  EXPECT_EQ(search(s, "d2", "Twin").at("res"), 0);
}

// Old holds leave as later searches come in; a name searched again since
// keeps its newer hold.
TEST(Pairing, ANameSearchedAgainStaysHeldWhenItsFirstHoldExpires) {
  ServerFixture s;
  const int64_t ttlMs = int64_t{ServerFixture::testConfig().pairing.waiterTtlSeconds} * 1000;
  EXPECT_EQ(search(s, "d1", "Twin").at("res"), 0);
  s.advance(ttlMs / 2);
  EXPECT_NE(search(s, "d1", "Twin").at("res"), -1);
  s.advance(ttlMs / 2 + 1);
  EXPECT_NE(search(s, "d3", "Other").at("res"), -1) << "a search that clears the expired holds";
  EXPECT_EQ(s.get("/api/battle.php", {{"device_id", "d2"}, {"uid", "Twin"}, {"plat", "android"}, {"type", "8"}}).status,
            409);
}

TEST(Pairing, AMatchNameRegisteredToAnotherDeviceIsRefused) {
  ServerFixture s;
  ASSERT_EQ(s.get("/api/account.php", {{"device_id", "d1"}, {"uid", "Ann"}}).body, "ok");
  auto a = s.get("/api/battle.php", {{"device_id", "d2"}, {"uid", "Ann"}, {"plat", "android"}, {"type", "8"}});
  EXPECT_EQ(a.status, 409);
  EXPECT_NE(a.json().at("res"), 1);
  EXPECT_EQ(search(s, "d1", "Ann").at("res"), 0);
}

TEST(Pairing, ThousandConcurrentSearchesMakeFiveHundredBattles) {
  ServerFixture s;
  const int n = 1000;
  net::io_context io;
  std::vector<std::unique_ptr<tcp::socket>> sockets;
  std::vector<http::request<http::empty_body>> requests(n);
  tcp::endpoint ep(net::ip::make_address("127.0.0.1"), s.port());
  for (int i = 0; i < n; ++i) {
    sockets.push_back(std::make_unique<tcp::socket>(io));
    sockets.back()->connect(ep);
  }
  // Every request is written before any answer is read, so the server sees
  // all thousand searches at once. The odd ones are on the Pro table.
  for (int i = 0; i < n; ++i) {
    auto& r = requests[i];
    r.method(http::verb::get);
    std::vector<std::pair<std::string, std::string>> q{
        {"device_id", "dev" + std::to_string(i)}, {"uid", "P" + std::to_string(i)}, {"plat", "android"}, {"type", "8"}};
    if (i % 2 == 1) q.emplace_back("model", "pro");
    r.target(url("/api/battle.php", q));
    r.version(11);
    r.set(http::field::host, "127.0.0.1");
    r.keep_alive(false);
    http::async_write(*sockets[i], r, [](boost::system::error_code ec, std::size_t) { ASSERT_FALSE(ec); });
  }
  std::vector<beast::flat_buffer> buffers(n);
  std::vector<http::response<http::string_body>> answers(n);
  for (int i = 0; i < n; ++i)
    http::async_read(*sockets[i], buffers[i], answers[i],
                     [](boost::system::error_code ec, std::size_t) { ASSERT_FALSE(ec); });
  io.run();

  int waiting = 0, joined = 0;
  std::map<std::string, int> battlesOf;  // match name -> battles it is in
  std::set<int64_t> ids;
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(answers[i].result_int(), 200u);
    json j = json::parse(answers[i].body());
    if (j.at("res") == 0) {
      ++waiting;
      continue;
    }
    ++joined;
    std::string me = "P" + std::to_string(i), host = j.at("battle_uid");
    EXPECT_NE(me, host);
    EXPECT_EQ(std::stoi(host.substr(1)) % 2, i % 2) << me << " met " << host << " on the other table";
    EXPECT_EQ(j.at("host"), host);
    battlesOf[me]++;
    battlesOf[host]++;
    EXPECT_TRUE(ids.insert(j.at("battle_id").get<int64_t>()).second) << "battle id given twice";
  }
  EXPECT_EQ(joined, 500);
  EXPECT_EQ(waiting, 500);
  EXPECT_EQ(battlesOf.size(), 1000u);  // everybody is in a battle ...
  for (auto& [name, count] : battlesOf) EXPECT_EQ(count, 1) << name << " is in " << count << " battles";  // ... once
}

TEST(Pairing, AWaiterThatStoppedSearchingIsNotPaired) {
  ServerFixture s(withPairing(120, 0, 20));
  EXPECT_EQ(search(s, "d1", "Ann").at("res"), 0);
  s.advance(121'000);  // Ann's app is gone: no search for longer than the waiting time
  EXPECT_EQ(search(s, "d2", "Bob").at("res"), 0);
  auto j = search(s, "d3", "Cid");
  EXPECT_EQ(j.at("res"), 1);
  EXPECT_EQ(j.at("battle_uid"), "Bob");
}

TEST(Pairing, ASearchAgainKeepsTheWaiterAlive) {
  ServerFixture s(withPairing(120, 0, 20));
  EXPECT_EQ(search(s, "d1", "Ann").at("res"), 0);
  s.advance(100'000);
  EXPECT_EQ(search(s, "d1", "Ann").at("res"), 0);
  s.advance(100'000);  // 200 s after the first search, 100 s after the refresh
  auto j = search(s, "d2", "Bob");
  EXPECT_EQ(j.at("res"), 1);
  EXPECT_EQ(j.at("battle_uid"), "Ann");
}

json parsePublication(const std::string& line, std::string& topic) {
  // cmd=publish&topic=T&message=M
  const std::string head = "cmd=publish&topic=";
  EXPECT_EQ(line.rfind(head, 0), 0u) << line;
  auto amp = line.find("&message=", head.size());
  topic = line.substr(head.size(), amp - head.size());
  return json::parse(line.substr(amp + 9));
}

TEST(Pairing, PairingIsAnnouncedOnTheLobbyOnlyAfterTheWaiterCouldSubscribe) {
  RecordingRelay relay;
  const int graceMs = 1000;
  ServerFixture s(withPairing(120, graceMs, 20), relay.port());
  ASSERT_EQ(search(s, "d1", "Ann").at("res"), 0);
  auto answeredWaiter = std::chrono::steady_clock::now();
  json j = search(s, "d2", "Bob");  // at once: Ann's app may not be in the lobby yet
  ASSERT_EQ(j.at("res"), 1);

  auto lines = relay.waitFor(1, std::chrono::seconds(5));
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(relay.authLines(), std::vector<std::string>{"cmd=auth&secret=test-secret"});
  std::string topic;
  json msg = parsePublication(lines[0].text, topic);
  EXPECT_EQ(topic, "android_snooker_battle");
  EXPECT_EQ(msg.at("uid"), "Bob");
  EXPECT_EQ(msg.at("host"), "Ann");
  EXPECT_EQ(msg.at("battle_id"), j.at("battle_id"));
  EXPECT_GE(lines[0].at - answeredWaiter, std::chrono::milliseconds(graceMs - 50));

  // A waiter that has been in the lobby for longer is announced at once.
  ASSERT_EQ(search(s, "d3", "Cid").at("res"), 0);
  s.advance(graceMs + 1);
  auto joinedAt = std::chrono::steady_clock::now();
  ASSERT_EQ(search(s, "d4", "Dee").at("res"), 1);
  lines = relay.waitFor(2, std::chrono::seconds(5));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_LT(lines[1].at - joinedAt, std::chrono::milliseconds(graceMs / 2));
  EXPECT_EQ(parsePublication(lines[1].text, topic).at("host"), "Cid");
}

TEST(Pairing, AWaiterThatMissedItsPairingGetsItFromItsNextSearch) {
  ServerFixture s(withPairing(120, 0, 20));
  ASSERT_EQ(search(s, "d1", "Ann").at("res"), 0);
  json joiner = search(s, "d2", "Bob");
  ASSERT_EQ(joiner.at("res"), 1);
  s.advance(10'000);
  json again = search(s, "d1", "Ann");
  EXPECT_EQ(again.at("res"), 1);
  EXPECT_EQ(again.at("battle_uid"), "Bob");
  EXPECT_EQ(again.at("host"), "Ann");  // tells the app it is the host
  EXPECT_EQ(again.at("battle_id"), joiner.at("battle_id"));
  // Picked up once; the next search is a new one.
  EXPECT_EQ(search(s, "d1", "Ann").at("res"), 0);
}

TEST(Pairing, AMissedPairingIsKeptOnlyForAWhile) {
  ServerFixture s(withPairing(120, 0, 20));
  ASSERT_EQ(search(s, "d1", "Ann").at("res"), 0);
  ASSERT_EQ(search(s, "d2", "Bob").at("res"), 1);
  s.advance(21'000);
  EXPECT_EQ(search(s, "d1", "Ann").at("res"), 0);
}

TEST(Pairing, AScoredBattleIsNotHandedOutAgain) {
  ServerFixture s(withPairing(120, 0, 20));
  ASSERT_EQ(s.get("/api/account.php", {{"device_id", "d1"}, {"uid", "Ann"}}).body, "ok");
  ASSERT_EQ(search(s, "d1", "Ann").at("res"), 0);
  json j = search(s, "d2", "Bob");
  ASSERT_EQ(j.at("res"), 1);
  auto id = std::to_string(j.at("battle_id").get<int64_t>());
  ASSERT_EQ(s.get("/api/score.php", {{"device_id", "d1"}, {"uid", "Ann"}, {"battle_id", id}, {"score", "1"}}).body,
            "ok");
  EXPECT_EQ(search(s, "d1", "Ann").at("res"), 0);
}

TEST(Pairing, AWaiterBackUnderANewGuestNameReleasesItsJoiner) {
  RecordingRelay relay;
  ServerFixture s(withPairing(120, 0, 20), relay.port());
  ASSERT_EQ(search(s, "d1", "Guest11").at("res"), 0);
  ASSERT_EQ(search(s, "d2", "Bob").at("res"), 1);
  ASSERT_EQ(relay.waitFor(1, std::chrono::seconds(5)).size(), 1u);
  // Its app never saw the pairing and searches as a new guest: the old
  // pairing can't be played under the new name.
  EXPECT_EQ(search(s, "d1", "Guest22").at("res"), 0);
  auto lines = relay.waitFor(2, std::chrono::seconds(5));
  ASSERT_EQ(lines.size(), 2u);
  std::string topic;
  json msg = parsePublication(lines[1].text, topic);
  EXPECT_EQ(topic, "stat_Bob");
  EXPECT_EQ(msg, json({{"uid", "Guest11"}}));
  // And the new guest is an ordinary waiter.
  json j = search(s, "d3", "Cid");
  EXPECT_EQ(j.at("res"), 1);
  EXPECT_EQ(j.at("battle_uid"), "Guest22");
}

TEST(Pairing, PublicationsMadeWhileTheRelayIsDownAreSentWhenItComesUp) {
  // Find a free port for the relay and leave it unbound so the link finds
  // nobody there. It is taken below the ephemeral range: a port the kernel
  // hands out for port 0 could go to a parallel test before the relay binds.
  uint16_t port = 0;
  {
    net::io_context io;
    std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<int> range(20000, 32000);
    for (int tries = 0; tries < 200 && port == 0; ++tries) {
      const auto candidate = static_cast<uint16_t>(range(pick));
      tcp::acceptor a(io);
      boost::system::error_code ec;
      a.open(tcp::v4(), ec);
      if (!ec) a.bind(tcp::endpoint(net::ip::make_address("127.0.0.1"), candidate), ec);
      if (!ec) port = candidate;
    }
    ASSERT_NE(port, 0) << "no free port below the ephemeral range";
  }
  ServerFixture s(withPairing(120, 0, 20), port);
  ASSERT_EQ(search(s, "d1", "Ann").at("res"), 0);
  ASSERT_EQ(search(s, "d2", "Bob").at("res"), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The relay starts late on the same port.
  net::io_context io;
  net::streambuf buf;
  tcp::socket peer = acceptLateRelayLink(io, port, buf);
  net::read_until(peer, buf, "}\r\n");
  std::istream is(&buf);
  std::string authLine, pub;
  std::getline(is, authLine);
  std::getline(is, pub);
  EXPECT_EQ(authLine, "cmd=auth&secret=test-secret\r");
  std::string topic;
  EXPECT_EQ(parsePublication(pub.substr(0, pub.size() - 1), topic).at("uid"), "Bob");
  EXPECT_EQ(topic, "android_snooker_battle");
}

}  // namespace
