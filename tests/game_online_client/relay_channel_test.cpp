// The relay channel against a scripted peer: the per-frame reader, the
// heartbeat on the virtual clock, and a connection that breaks.
#include <gtest/gtest.h>

#include "game/shell/constants.h"
#include "support.h"

using namespace game::online;
using onlinetest::Harness;
using onlinetest::RecordingHttp;
using onlinetest::ScriptedRelay;
using nlohmann::json;

namespace {

// A device matched with "Bob" under the name "Ann", on a scripted relay.
struct Matched {
  RecordingHttp http{[](const RecordingHttp::Request&) {
    return RecordingHttp::Reply{200, R"({"res":1,"battle_uid":"Bob","battle_id":"b1","host":"Bob"})"};
  }};
  ScriptedRelay relay;
  Harness h{http.url(), relay.port(), "dev", "Ann"};
  Matched() {
    h.client->clientFindPlayer(8);
    EXPECT_TRUE(h.runUntil([&] { return !h.eventsOf(game::CLIENT_AVAILABLE_PLAYER_FOUND).empty(); }));
    EXPECT_TRUE(relay.waitConnected());
    h.events.clear();
  }
  std::vector<json> contents() const {
    std::vector<json> out;
    for (const json& e : h.eventsOf(game::CLIENT_PUBLISH_CONTENTS)) out.push_back(e["contents"]);
    return out;
  }
};

}  // namespace

TEST(RelayReader, EveryLineReadInOneFrameIsItsOwnReply) {
  Matched m;
  // A shot and a synchronisation that arrive together: both count, in order.
  m.relay.send("cmd=publish&topic=snooker_Bob&message={\"state\":3}\r\n"
               "cmd=publish&topic=snooker_Bob&message={\"state\":2}\r\n");
  ASSERT_TRUE(m.h.runUntil([&] { return m.contents().size() >= 2; }, 5000));
  EXPECT_EQ(m.contents(), (std::vector<json>{{{"state", 3}}, {{"state", 2}}}));
}

TEST(RelayReader, ALineSplitAcrossFramesIsJoined) {
  Matched m;
  m.relay.send("cmd=publish&topic=snooker_Bob&mes");
  // Let the first half be read on its own.
  m.h.runUntil([&] { return false; }, 100);
  EXPECT_TRUE(m.contents().empty());
  m.relay.send("sage={\"state\":11}\r\n");
  ASSERT_TRUE(m.h.runUntil([&] { return !m.contents().empty(); }, 5000));
  EXPECT_EQ(m.contents(), (std::vector<json>{{{"state", 11}}}));
}

TEST(RelayReader, GarbageIsIgnoredAndTheChannelGoesOn) {
  Matched m;
  m.relay.send(std::string("\x01\x02&&==&\r\n", 9) + "cmd=publish&topic=snooker_Bob&message={{{\r\n" +
               std::string(3000, 'x') + "\r\ncmd=publish&topic=snooker_Bob&message={\"state\":10}\r\n");
  ASSERT_TRUE(m.h.runUntil([&] { return !m.contents().empty(); }, 5000));
  EXPECT_EQ(m.contents(), (std::vector<json>{{{"state", 10}}}));
  EXPECT_TRUE(m.h.client->isSocketOpen());
}

TEST(RelayReader, ABrokenConnectionIsDroppedWithoutAnEvent) {
  Matched m;
  m.relay.closeClient();
  ASSERT_TRUE(m.h.runUntil([&] { return !m.h.client->isSocketOpen(); }, 5000));
  EXPECT_TRUE(m.h.events.empty());
  EXPECT_FALSE(m.h.client->isHeartbeatRunning());
  m.h.log.clear();
  m.h.client->publish(m.h.client->ownGameTopic(), {{"state", 3}});
  EXPECT_TRUE(m.h.logged("ERROR: the socket has been closed!!"));
}

TEST(RelayChannel, HeartbeatEveryMinuteOfVirtualTimeUntilUnsubscribe) {
  Matched m;
  ASSERT_TRUE(m.h.client->isHeartbeatRunning());
  const std::string subs = "cmd=subscribe&topic=snooker_Bob\r\ncmd=subscribe&topic=stat_Ann\r\n";
  ASSERT_EQ(m.relay.received(subs), subs);
  auto keeps = [&] {
    const std::string r = m.relay.received({}, 0);
    std::size_t n = 0;
    for (std::size_t p = r.find("cmd=keep\r\n"); p != std::string::npos; p = r.find("cmd=keep\r\n", p + 1)) ++n;
    return n;
  };
  const int perMinute = game::HEART_BEAT_INTERVAL * 60 / 1000;
  // Heartbeat started within the frames that delivered the answer; check
  // just before and after the first and second minute.
  m.h.frames(perMinute - 30);
  EXPECT_EQ(keeps(), 0u);
  m.h.frames(60);
  EXPECT_EQ(m.relay.received("cmd=keep\r\n"), subs + "cmd=keep\r\n");
  m.h.frames(perMinute);
  m.relay.received(subs + "cmd=keep\r\ncmd=keep\r\n");
  EXPECT_EQ(keeps(), 2u);
  m.h.client->unsubscribe("snooker_Bob");
  EXPECT_FALSE(m.h.client->isHeartbeatRunning());
  m.h.frames(3 * perMinute);
  m.relay.received("cmd=unsubscribe&topic=snooker_Bob\r\n");
  EXPECT_EQ(keeps(), 2u);
}

TEST(RelayChannel, DisconnectStopsTheHeartbeatAndASecondSearchReusesAnOpenSocket) {
  Matched m;
  m.h.log.clear();
  m.h.client->clientFindPlayer(8);
  ASSERT_TRUE(m.h.runUntil([&] { return !m.h.eventsOf(game::CLIENT_AVAILABLE_PLAYER_FOUND).empty(); }));
  EXPECT_TRUE(m.h.logged("Socket has created, no need to create again"));
  EXPECT_TRUE(m.h.client->isHeartbeatRunning());
  m.h.client->clientDisconnect();
  EXPECT_FALSE(m.h.client->isSocketOpen());
  EXPECT_FALSE(m.h.client->isHeartbeatRunning());
  EXPECT_TRUE(m.h.logged("socket has been closed"));
}
