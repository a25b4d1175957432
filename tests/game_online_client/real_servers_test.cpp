// The client against the real relay and game server, started on free
// loopback ports: registration and profile calls, two devices paired through
// the search and the lobby exchanging publications, a third device in the
// lobby left alone, departures, and errors when a server is down.
#include <gtest/gtest.h>

#include "game/shell/constants.h"
#include "support.h"

using namespace game::online;
using nlohmann::json;
using onlinetest::Harness;
using onlinetest::RealServers;

namespace {

class RealServersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { servers_ = new RealServers(); }
  static void TearDownTestSuite() {
    delete servers_;
    servers_ = nullptr;
  }
  static RealServers& servers() { return *servers_; }
  std::unique_ptr<Harness> device(const std::string& id, std::optional<std::string> name = std::nullopt) {
    return std::make_unique<Harness>(servers().gameUrl(), servers().relayPort(), id, std::move(name));
  }

  static RealServers* servers_;
};

RealServers* RealServersTest::servers_ = nullptr;

std::vector<json> contentsOf(const Harness& h) {
  std::vector<json> out;
  for (const json& e : h.eventsOf(game::CLIENT_PUBLISH_CONTENTS)) out.push_back(e["contents"]);
  return out;
}

}  // namespace

TEST_F(RealServersTest, RegistrationNameAndProfile) {
  auto a = device("real-dev-1");
  a->client->clientRegisterDeviceId();
  ASSERT_TRUE(a->runUntil([&] { return a->g.clientState.has_value(); }));
  EXPECT_EQ(*a->g.clientState, game::CLIENT_DEVICE_REGISTERED);

  // A UTF-8 name with a space reaches the server intact; a name with "&" is
  // refused by the server, which is no answer: no event.
  const std::string name = "Zo\xC3\xAB Q";
  a->client->clientUpdateNickName(a->g.myDeviceID, "bad&name");
  a->client->clientUpdateNickName(a->g.myDeviceID, name);
  ASSERT_TRUE(a->runUntil([&] { return a->http.pending() == 0; }));
  ASSERT_EQ(a->events.size(), 1u) << json(a->events).dump();
  EXPECT_EQ(a->events[0], (json{{"type", game::CLIENT_IS_NAME_VALID}, {"info", "ok"}}));

  auto b = device("real-dev-2");
  b->client->clientUpdateNickName(b->g.myDeviceID, name);
  ASSERT_TRUE(b->runUntil([&] { return !b->events.empty(); }));
  EXPECT_EQ(b->events[0]["info"], "taken");

  a->events.clear();
  a->client->clientUpdateSex("female");
  a->client->clientGetPlayerInfo(a->g.myDeviceID);
  a->client->clientGetOnlinePlayerNum();
  ASSERT_TRUE(a->runUntil([&] { return a->events.size() == 2; }));
  const auto info = a->eventsOf(game::CLIENT_MY_INFO_RECEIVED);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0]["info"]["uid"], name);
  const auto num = a->eventsOf(game::CLIENT_GET_ONLINE_PLAYER_NUM);
  ASSERT_EQ(num.size(), 1u);
  EXPECT_GE(num[0]["num"].get<int>(), 2);  // both devices were seen
}

TEST_F(RealServersTest, TwoDevicesPairAndExchangeGameMessages) {
  auto host = device("pair-host");  // guest names: no saved user name
  auto guest = device("pair-guest");
  host->nextRandom = 11;
  guest->nextRandom = 22;
  // A third device waits in the lobby for a nine-ball match: it hears the
  // eight-ball pairing there and must not act on it.
  auto bystander = device("pair-bystander");
  bystander->nextRandom = 33;
  bystander->client->clientFindPlayer(9);
  ASSERT_TRUE(bystander->runUntil([&] { return !bystander->events.empty(); }));
  ASSERT_EQ(bystander->events[0]["type"], game::CLIENT_AVAILABLE_PLAYER_NOT_FOUNT);

  host->client->clientFindPlayer(8);
  ASSERT_TRUE(host->runUntil([&] { return !host->events.empty(); }));
  ASSERT_EQ(host->events[0]["type"], game::CLIENT_AVAILABLE_PLAYER_NOT_FOUNT);
  EXPECT_EQ(host->events[0]["isGuest"], false);
  EXPECT_FALSE(host->client->isHeartbeatRunning());
  // The lobby subscription must be in place before the pairing is announced.
  ASSERT_TRUE(host->runUntil([&] { return host->logged("subscribe successfully"); }));

  guest->client->clientFindPlayer(8);
  std::vector<Harness*> all{host.get(), guest.get(), bystander.get()};
  ASSERT_TRUE(onlinetest::runAllUntil(
      all, [&] { return !guest->events.empty() && !host->eventsOf(game::CLIENT_AVAILABLE_PLAYER_FOUND).empty(); }));
  const json g = guest->events[0];
  EXPECT_EQ(g["type"], game::CLIENT_AVAILABLE_PLAYER_FOUND);
  EXPECT_EQ(g["isGuest"], true);
  EXPECT_EQ(g["matchPlayerName"], "Guest11");
  const json h = host->eventsOf(game::CLIENT_AVAILABLE_PLAYER_FOUND)[0];
  EXPECT_EQ(h["matchPlayerName"], "Guest22");
  EXPECT_FALSE(h.contains("isGuest"));
  ASSERT_TRUE(host->g.battleId && guest->g.battleId);
  EXPECT_EQ(*host->g.battleId, *guest->g.battleId);
  EXPECT_TRUE(host->client->isHeartbeatRunning());
  EXPECT_TRUE(guest->client->isHeartbeatRunning());
  EXPECT_EQ(bystander->client->searchState(), Client::SearchState::Lobby);

  // Both hold their two subscriptions (the host also left the lobby).
  ASSERT_TRUE(onlinetest::runAllUntil(all, [&] {
    auto count = [](const Harness& d) {
      return std::count(d.log.begin(), d.log.end(), std::string("subscribe successfully"));
    };
    return count(*host) >= 3 && count(*guest) >= 2;
  }));

  const json shot = {{"state", game::STATE_PLAYER_SHOT}, {"data", {{"angle", 12.5}, {"fx", -3.25}}}};
  const json chat = {{"state", game::STATE_CHAT}, {"data", {{"msg", "nice & easy = win \xC3\xA9"}}}};
  host->client->publish(host->client->ownGameTopic(), shot);
  guest->client->publish(guest->client->ownGameTopic(), chat);
  ASSERT_TRUE(onlinetest::runAllUntil(all, [&] { return !contentsOf(*host).empty() && !contentsOf(*guest).empty(); }));
  EXPECT_EQ(contentsOf(*guest), std::vector<json>{shot});
  EXPECT_EQ(contentsOf(*host), std::vector<json>{chat});

  // The guest's connection closes: the relay tells the host on its status
  // topic, as a link that may yet come back.
  guest->client->clientDisconnect();
  ASSERT_TRUE(host->runUntil([&] { return !host->eventsOf(game::CLIENT_OPPONENT_LINK_LOST).empty(); }));
  EXPECT_EQ(host->eventsOf(game::CLIENT_OPPONENT_LINK_LOST).size(), 1u);
  EXPECT_EQ(contentsOf(*host).size(), 1u);

  for (int i = 0; i < 30; ++i) bystander->frame();
  EXPECT_EQ(bystander->events.size(), 1u) << json(bystander->events).dump();
  EXPECT_EQ(bystander->client->searchState(), Client::SearchState::Lobby);
}

TEST_F(RealServersTest, SavedUserNameIsTheMatchName) {
  auto a = device("named-a", "Alice");
  auto b = device("named-b", "Bert");
  a->client->clientFindPlayer(8);
  ASSERT_TRUE(a->runUntil([&] { return a->logged("subscribe successfully"); }));
  b->client->clientFindPlayer(8);
  std::vector<Harness*> both{a.get(), b.get()};
  ASSERT_TRUE(onlinetest::runAllUntil(
      both, [&] { return !b->events.empty() && !a->eventsOf(game::CLIENT_AVAILABLE_PLAYER_FOUND).empty(); }));
  EXPECT_EQ(b->events[0]["matchPlayerName"], "Alice");
  EXPECT_EQ(a->client->matchPlayerUid(), "Bert");
  EXPECT_EQ(a->client->ownGameTopic(), "snooker_Alice");
  a->client->clientDisconnect();
  b->client->clientDisconnect();
}

TEST_F(RealServersTest, ServersDownGiveErrorEvents) {
  // Game server down: the search and the online count report a network error.
  {
    Harness h("http://127.0.0.1:" + std::to_string(onlinetest::closedPort()), servers().relayPort(), "down-1");
    h.client->clientFindPlayer(8);
    h.client->clientGetOnlinePlayerNum();
    h.client->clientGetPlayerInfo("down-1");
    ASSERT_TRUE(h.runUntil([&] { return h.http.pending() == 0; }));
    // Both fail at once, in either order: the search's error carries its
    // match fields, the count's has none.
    ASSERT_EQ(h.events.size(), 2u) << json(h.events).dump();
    const bool searchFirst = h.events[0].contains("matchPlayerName");
    EXPECT_EQ(h.events[searchFirst ? 0 : 1],
              (json{{"type", game::CLIENT_NETWORK_ERROR}, {"matchPlayerName", ""}, {"isGuest", false}}));
    EXPECT_EQ(h.events[searchFirst ? 1 : 0], (json{{"type", game::CLIENT_NETWORK_ERROR}}));
    EXPECT_FALSE(h.client->isSocketOpen());
  }
  // Relay down: the search answers but the socket cannot be made.
  {
    Harness h(servers().gameUrl(), onlinetest::closedPort(), "down-2");
    h.client->clientFindPlayer(9);
    ASSERT_TRUE(h.runUntil([&] { return !h.events.empty(); }));
    EXPECT_EQ(h.events[0], (json{{"type", game::CLIENT_SOCKET_CREATE_FAILED}}));
    EXPECT_FALSE(h.client->isSocketOpen());
  }
}
