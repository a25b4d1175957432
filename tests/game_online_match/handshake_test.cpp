// The rest and synchronisation handshake seen from the relay: the game hosts
// a fake opponent "Bob" on a scripted relay and the test speaks for Bob.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "game_process.h"

using nlohmann::json;
using namespace onlinetest;

namespace {

RecordingHttp::Reply nobodyWaiting(const RecordingHttp::Request&) { return {200, R"({"res":0})"}; }

std::string fromBob(const json& message) { return "cmd=publish&topic=snooker_Bob&message=" + message.dump() + "\r\n"; }

// The game's own publications of one state, in order, as the relay got them;
// one sent again while Bob does not acknowledge it (the same number) counts once.
std::vector<json> published(ScriptedRelay& relay, const std::string& myName, int state) {
  const std::string text = relay.received();
  const std::string head = "cmd=publish&topic=snooker_" + myName + "&message=";
  std::vector<json> out;
  std::set<long long> numbers;
  for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    const std::size_t from = at + head.size(), end = text.find("\r\n", from);
    const json m = json::parse(text.substr(from, end - from));
    if (m["state"] != state) continue;
    if (m.contains("seq") && !numbers.insert(m["seq"].get<long long>()).second) continue;
    out.push_back(m);
  }
  return out;
}

// Full power to the right end of the slider.
const char* kStrike = "touch began 45 300\ntouch moved 140 300\ntouch ended 140 300\n";

}  // namespace

TEST(OnlineHandshake, FourSynchronisationsASecondApartWithoutAnAcknowledgementTwoWithOne) {
  RealServers servers;
  TempDir dir;
  RecordingHttp http(nobodyWaiting);
  ScriptedRelay relay;
  Game g(servers, dir.path() / "g", 1, relay.port(), {}, http.url());
  openOnlineTable(g, "8ball");
  json d;
  ASSERT_TRUE(runOne(g, d, [&] {
    return d["state"]["overlayState"] == "loadOverlay" && d["online"]["socketOpen"] == true;
  })) << g.errors();
  ASSERT_TRUE(relay.waitConnected(1000));
  const std::string me = d["online"]["myMatchName"];
  relay.send("cmd=publish&topic=android_snooker_battle&message=" +
             json{{"uid", "Bob"}, {"battle_id", 1}, {"host", me}}.dump() + "\r\n");
  ASSERT_TRUE(runOne(g, d, [&] { return d["state"]["intro"] == "done"; })) << g.errors();
  ASSERT_EQ(d["state"]["role"], "host");
  d = g.dumpAfter(std::string("frames 40\n") + kStrike);
  ASSERT_EQ(d["state"]["userShots"], 1);

  // No acknowledgement: one synchronisation at each resting tick, four in all,
  // then the end of the shot.
  std::vector<long long> sentAt;
  ASSERT_TRUE(runOne(g, d, [&] {
    const int n = d["state"]["sync"]["sentThisShot"];
    while (static_cast<int>(sentAt.size()) < n) sentAt.push_back(d["frame"]);
    return d["state"]["endOfShots"] == 1;
  })) << d["state"].dump().substr(0, 1500);
  ASSERT_EQ(sentAt.size(), 4u);
  for (std::size_t i = 1; i < sentAt.size(); ++i) {
    EXPECT_GE(sentAt[i] - sentAt[i - 1], 60 - 6) << i;
    EXPECT_LE(sentAt[i] - sentAt[i - 1], 60 + 6) << i;
  }
  EXPECT_FALSE(d["state"]["spinner"]);
  // The world rebuilt at the end of the shot has been settled to sleep at
  // once, so the next strike does not depend on when it comes.
  for (const json& ball : d["state"]["balls"]) EXPECT_FALSE(ball["awake"]) << ball;
  d = g.dumpAfter("frames 300\n");
  EXPECT_EQ(d["state"]["sync"]["sent"], 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::vector<json> syncs = published(relay, me, 2);
  ASSERT_EQ(syncs.size(), 4u);
  // What a synchronisation carries, from the sender's side of the table.
  const json& s = syncs.back()["data"];
  EXPECT_EQ(s["ballsPos"].size(), 16u);
  EXPECT_EQ(s["ballActive"].size(), 15u);
  EXPECT_EQ(s["tableX"], d["state"]["tableXY"][0]);
  EXPECT_EQ(s["tableY"], d["state"]["tableXY"][1]);
  EXPECT_EQ(s["deviceW"], 568);
  EXPECT_EQ(s["deviceH"], 320);
  EXPECT_EQ(s["ballsPos"][15], (json{d["state"]["balls"][0]["x"], d["state"]["balls"][0]["y"]}));
  for (const char* k : {"isPlayerFouled", "myBalls", "playerBalls", "myBallIcons", "playerBallIcons"})
    EXPECT_TRUE(s.contains(k)) << k;

  // The fixture's break pots nothing, so Bob plays next.
  ASSERT_EQ(d["state"]["currentPlayer"], "bot");
  {
    // A gentle shot from Bob; the game replays it and waits at rest for
    // Bob's positions, adopts them (shifted by the corners) and acknowledges.
    const json shot{{"state", 3}, {"data", {{"r", 180}, {"xForce", 2}, {"yForce", 0}, {"ctX", 0}, {"ctY", 0}}}};
    relay.send(fromBob(shot));
    ASSERT_TRUE(runOne(g, d, [&] { return d["state"]["waitingSync"] == true; })) << d["state"].dump().substr(0, 1500);
    json pos = json::array();
    for (std::size_t i = 1; i < d["state"]["balls"].size(); ++i)
      pos.push_back({d["state"]["balls"][i]["x"].get<double>() + 10, d["state"]["balls"][i]["y"]});
    pos.push_back({200.5, 150.25});
    const double tx = d["state"]["tableXY"][0].get<double>() + 10, ty = d["state"]["tableXY"][1];
    relay.send(fromBob({{"state", 2},
                        {"data",
                         {{"ballsPos", pos},
                          {"tableX", tx},
                          {"tableY", ty},
                          {"isPlayerFouled", false},
                          {"myBalls", 0},
                          {"playerBalls", 0},
                          {"myBallIcons", json::array()},
                          {"playerBallIcons", json::array()}}}}));
    ASSERT_TRUE(runOne(g, d, [&] { return d["state"]["endOfShots"] == 2; }));
    // The sender's table sat 10 units further right: the same spots here
    // (to the physics world's single precision), not rescaled.
    EXPECT_NEAR(d["state"]["balls"][0]["x"].get<double>(), 200.5 - 10, 1e-4);
    EXPECT_NEAR(d["state"]["balls"][0]["y"].get<double>(), 150.25, 1e-4);
    EXPECT_NEAR(d["state"]["balls"][1]["x"].get<double>(), pos[0][0].get<double>() - 10, 1e-4);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(published(relay, me, 11).size(), 1u);
    ASSERT_EQ(d["state"]["currentPlayer"], "user") << "Bob's miss passes the turn";
  }

  // An acknowledgement between the first and the second resting tick: two
  // synchronisations, then the end of the shot.
  const int ends = d["state"]["endOfShots"];
  d = g.dumpAfter(std::string("frames 60\n") + kStrike);
  ASSERT_TRUE(runOne(g, d, [&] { return d["state"]["sync"]["sentThisShot"] == 1; }));
  relay.send(fromBob({{"state", 11}}));
  ASSERT_TRUE(runOne(g, d, [&] { return d["state"]["endOfShots"] == ends + 1; }));
  EXPECT_EQ(d["state"]["sync"]["sentThisShot"], 2);
}
