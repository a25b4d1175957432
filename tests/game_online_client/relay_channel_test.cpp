// The relay channel against a scripted peer: the per-frame reader, the
// heartbeat on the virtual clock, and a connection that breaks.
#include <gtest/gtest.h>

#include <atomic>

#include "game/shell/constants.h"
#include "support.h"

using namespace game::online;
using nlohmann::json;
using onlinetest::Harness;
using onlinetest::RecordingHttp;
using onlinetest::ScriptedRelay;

namespace {

// A device matched with "Bob" under the name "Ann", on a scripted relay.
struct Matched {
  // The order of the members matters: the harness takes its address and port from http and relay,
  // so they are built first, and being destroyed in reverse order it goes before they do.
  RecordingHttp http{[](const RecordingHttp::Request&) {
    return RecordingHttp::Reply{200, R"({"res":1,"battle_uid":"Bob","battle_id":"b1","host":"Bob"})"};
  }};
  ScriptedRelay relay;
  Harness h{http.url(), relay.port(), "dev", "Ann"};
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow. A failed pairing is therefore reported, but the test body still runs.
  Matched() {
    h.client->clientFindPlayer(8);
    EXPECT_TRUE(h.runUntil([&] { return !h.eventsOf(game::CLIENT_AVAILABLE_PLAYER_FOUND).empty(); }));
    EXPECT_TRUE(relay.waitConnected());
    // Drops the pairing event, so tests can count events from zero.
    h.events.clear();
  }
  // Publications in the order they were handled, without other event types.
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
  m.relay.send(
      "cmd=publish&topic=snooker_Bob&message={\"state\":3}\r\n"
      "cmd=publish&topic=snooker_Bob&message={\"state\":2}\r\n");
  ASSERT_TRUE(m.h.runUntil([&] { return m.contents().size() >= 2; }, 5000));
  // The order is part of the check: a reader that kept only the last line, or sorted the lines,
  // would fail here.
  EXPECT_EQ(m.contents(), (std::vector<json>{{{"state", 3}}, {{"state", 2}}}));
}

TEST(RelayReader, ALineSplitAcrossFramesIsJoined) {
  Matched m;
  // The cut falls inside the key "message" and no line end has come, so the reader has to keep the
  // piece instead of parsing it.
  m.relay.send("cmd=publish&topic=snooker_Bob&mes");
  // Let the first half be read on its own.
  m.h.runUntil([&] { return false; }, 100);
  // Parsing the first half early would have lost the message: the second half alone has no cmd
  // field.
  EXPECT_TRUE(m.contents().empty());
  m.relay.send("sage={\"state\":11}\r\n");
  ASSERT_TRUE(m.h.runUntil([&] { return !m.contents().empty(); }, 5000));
  EXPECT_EQ(m.contents(), (std::vector<json>{{{"state", 11}}}));
}

TEST(RelayReader, GarbageIsIgnoredAndTheChannelGoesOn) {
  Matched m;
  // The explicit length 9 covers the two control bytes, the five separators and CR LF. Three kinds
  // of bad line follow each other: empty pieces, a message that is not JSON, and 3000 characters
  // without any "=". Only the last line is valid.
  m.relay.send(std::string("\x01\x02&&==&\r\n", 9) + "cmd=publish&topic=snooker_Bob&message={{{\r\n" +
               std::string(3000, 'x') + "\r\ncmd=publish&topic=snooker_Bob&message={\"state\":10}\r\n");
  ASSERT_TRUE(m.h.runUntil([&] { return !m.contents().empty(); }, 5000));
  // Exactly one publication means the bad lines raised none and did not swallow the good line
  // behind them.
  EXPECT_EQ(m.contents(), (std::vector<json>{{{"state", 10}}}));
  EXPECT_TRUE(m.h.client->isSocketOpen());
}

TEST(RelayReader, ABrokenConnectionInAMatchIsDroppedToldOnceAndDialledBack) {
  Matched m;
  m.relay.closeClient();
  ASSERT_TRUE(m.h.runUntil([&] { return !m.h.client->isSocketOpen(); }, 5000));
  // One event for the whole loss: the client must not report it again while it tries to reconnect.
  ASSERT_EQ(m.h.events.size(), 1u);
  EXPECT_EQ(m.h.events[0]["type"], game::CLIENT_RELAY_LOST);
  EXPECT_EQ(m.h.events[0]["windowMs"], game::RECONNECT_WINDOW_MS);
  // The heartbeat stops with the link, while the match is still held open for the reconnection.
  EXPECT_FALSE(m.h.client->isHeartbeatRunning());
  EXPECT_TRUE(m.h.client->isReconnecting());
  m.h.log.clear();
  // Publishing during the gap is refused with a log line. The log was cleared just before, so the
  // line can only come from this call.
  m.h.client->publish(m.h.client->ownGameTopic(), {{"state", 3}});
  EXPECT_TRUE(m.h.logged("ERROR: the socket has been closed!!"));
}

namespace {
// Counts complete keep lines. Going on from p + 1 is enough because the line cannot overlap
// itself.
std::size_t keepsIn(const std::string& r) {
  std::size_t n = 0;
  for (std::size_t p = r.find("cmd=keep\r\n"); p != std::string::npos; p = r.find("cmd=keep\r\n", p + 1)) ++n;
  return n;
}
// Frames of virtual time between two beats at 60 frames a second: an interval of 5000 ms gives
// 5000 * 60 / 1000 = 300.
const int kFramesPerBeat = game::MATCH_HEART_BEAT_INTERVAL * 60 / 1000;
}  // namespace

TEST(RelayChannel, MatchHeartbeatEveryFiveSecondsOfVirtualTimeUntilUnsubscribe) {
  Matched m;
  ASSERT_TRUE(m.h.client->isHeartbeatRunning());
  const std::string subs = "cmd=subscribe&topic=snooker_Bob\r\ncmd=subscribe&topic=stat_Ann\r\n";
  // Both subscriptions must be on the wire first, since the later checks compare the complete text
  // sent since the connection was made.
  ASSERT_EQ(m.relay.received(subs), subs);
  auto keeps = [&] { return keepsIn(m.relay.received({}, 0)); };
  // Heartbeat started within the frames that delivered the answer; check
  // just before and after the first beat, then over many answered beats.
  m.h.frames(kFramesPerBeat - 30);
  EXPECT_EQ(keeps(), 0u);
  // With 300 frames a beat, the check above stands at frame 270 and this one ends at 330. The 30
  // frames on each side absorb the uncertain start of the heartbeat.
  m.h.frames(60);
  EXPECT_EQ(m.relay.received("cmd=keep\r\n"), subs + "cmd=keep\r\n");
  std::string sent = subs + "cmd=keep\r\n";
  for (int beat = 2; beat <= 6; ++beat) {
    // Each turn moves one whole beat on from frame 330, so the checks stay 30 frames past a beat:
    // the sixth falls at 1800 and the loop ends at 1830.
    m.h.frames(kFramesPerBeat);
    sent += "cmd=keep\r\n";
    m.relay.received(sent);
  }
  EXPECT_EQ(keeps(), 6u);
  EXPECT_TRUE(m.h.client->isSocketOpen());
  // Giving up the opponent's game topic is what ends the heartbeat; the connection itself stays
  // open.
  m.h.client->unsubscribe("snooker_Bob");
  EXPECT_FALSE(m.h.client->isHeartbeatRunning());
  // Without the heartbeat a quiet relay is no fault: the lobby is quiet.
  m.h.frames(6 * kFramesPerBeat);
  m.relay.received("cmd=unsubscribe&topic=snooker_Bob\r\n");
  // Six beats' worth of frames have passed, twice the silence that closes a link in a match, and
  // no further keep was sent.
  EXPECT_EQ(keeps(), 6u);
  EXPECT_TRUE(m.h.client->isSocketOpen());
}

TEST(RelayChannel, ARelaySilentForThreeHeartbeatsInAMatchIsTakenAsGone) {
  Matched m;
  // The peer now takes the keeps without answering, so only the line sent below can show that it
  // is alive.
  m.relay.answerKeeps(false);
  m.relay.received("cmd=subscribe&topic=stat_Ann\r\n");
  // Any line from the relay counts as a sign of life, not only the answer.
  m.h.frames(kFramesPerBeat + 30);
  m.relay.send("cmd=publish&topic=snooker_Bob&message={\"state\":10,\"data\":{\"contents\":\"hi\"}}\r\n");
  // The line goes out at about frame 330 and this ends at 930, past the beats at 600 and 900.
  // Counted from the start of the match, 900 would have been the third silent beat, so an open
  // socket shows that the line restarted the count.
  m.h.frames(2 * kFramesPerBeat);
  ASSERT_TRUE(m.h.client->isSocketOpen());
  // From its last line on, the third beat without one closes the link.
  m.h.frames(kFramesPerBeat - 60);
  EXPECT_TRUE(m.h.client->isSocketOpen());
  // The frames above end at 1170, just before the beat at 1200, the third since the line. These 90
  // more reach 1260 and pass it.
  m.h.frames(90);
  EXPECT_TRUE(m.h.logged("relay connection lost (the relay is silent)"));
  EXPECT_EQ(m.h.eventsOf(game::CLIENT_RELAY_LOST).size(), 1u);
}

TEST(RelayChannel, DisconnectStopsTheHeartbeatAndASecondSearchReusesAnOpenSocket) {
  Matched m;
  m.h.log.clear();
  // A search on a live connection: it goes to the game server again but must not dial the relay a
  // second time.
  m.h.client->clientFindPlayer(8);
  ASSERT_TRUE(m.h.runUntil([&] { return !m.h.eventsOf(game::CLIENT_AVAILABLE_PLAYER_FOUND).empty(); }));
  EXPECT_TRUE(m.h.logged("Socket has created, no need to create again"));
  EXPECT_TRUE(m.h.client->isHeartbeatRunning());
  // A deliberate disconnect closes the socket and the heartbeat together, unlike a broken link,
  // which is dialled back.
  m.h.client->clientDisconnect();
  EXPECT_FALSE(m.h.client->isSocketOpen());
  EXPECT_FALSE(m.h.client->isHeartbeatRunning());
  EXPECT_TRUE(m.h.logged("socket has been closed"));
}

TEST(RelayChannel, LobbyWaitRepeatsTheSearchAndAKeptPairingLeavesTheLobbyFirst) {
  int searches = 0;
  RecordingHttp http([&searches](const RecordingHttp::Request&) {
    // The first search waits; the repeated one picks up the pairing the
    // server kept for this waiter.
    return RecordingHttp::Reply{
        200, ++searches == 1 ? R"({"res":0})" : R"({"res":1,"battle_uid":"Bob","battle_id":3,"host":"Ann"})"};
  });
  ScriptedRelay relay;
  // The last argument is the wait of 20000 ms between searches, which is 1200 frames.
  Harness h(http.url(), relay.port(), "dev", "Ann", 20000);
  h.client->clientFindPlayer(9);
  ASSERT_TRUE(h.runUntil([&] { return !h.events.empty(); }));
  EXPECT_EQ(h.events[0]["type"], game::CLIENT_AVAILABLE_PLAYER_NOT_FOUNT);
  h.frames(60 * 19);
  // 19 seconds, or 1140 frames, are still short of the wait, so only the first search has gone
  // out.
  EXPECT_EQ(http.requests().size(), 1u);
  ASSERT_TRUE(h.runUntil([&] { return h.events.size() == 2; }));
  EXPECT_EQ(http.requests().size(), 2u);
  EXPECT_EQ(http.requests()[1].target, http.requests()[0].target);  // same name, same type
  // The event carries no isGuest field, as for any host that is found while waiting.
  EXPECT_EQ(h.events[1], (json{{"type", game::CLIENT_AVAILABLE_PLAYER_FOUND}, {"matchPlayerName", "Bob"}}));
  // The order on the wire is the point: the lobby is left before the match topics are subscribed,
  // so no other pairing can reach a client that is already matched.
  const std::string wire =
      "cmd=subscribe&topic=android_snooker_battle\r\ncmd=unsubscribe&topic=android_snooker_battle\r\n"
      "cmd=subscribe&topic=snooker_Bob\r\ncmd=subscribe&topic=stat_Ann\r\n";
  EXPECT_EQ(relay.received(wire), wire);
  EXPECT_TRUE(h.client->isHeartbeatRunning());
  // Matched: no more searches.
  h.frames(60 * 60);
  // The 3600 frames before this would have held three more waits. This pause gives a request
  // started in them real time to arrive before the count is checked.
  h.runUntil([&] { return false; }, 100);
  EXPECT_EQ(http.requests().size(), 2u);
}

TEST(RelayChannel, LobbyPairingForThisHostLeavesTheLobbyBeforeSubscribing) {
  // Every search answers that nobody is there, so a match can come only from the lobby topic.
  RecordingHttp http([](const RecordingHttp::Request&) { return RecordingHttp::Reply{200, R"({"res":0})"}; });
  ScriptedRelay relay;
  Harness h(http.url(), relay.port(), "dev", "Ann");
  h.client->clientFindPlayer(8);
  ASSERT_TRUE(h.runUntil([&] { return !h.events.empty(); }));
  ASSERT_TRUE(relay.waitConnected());
  const std::string lobby = "cmd=publish&topic=android_snooker_battle&message=";
  // Four pairings arrive together. Carl's is for another host and is ignored, the second lacks a
  // uid and is only logged, Bob's names Ann and is taken, and Dan's comes when the lobby has
  // already been given up, so it must not replace Bob.
  relay.send(lobby + "{\"uid\":\"Carl\",\"battle_id\":1,\"host\":\"Someone\"}\r\n" + lobby + "{\"battle_id\":2}\r\n" +
             lobby + "{\"uid\":\"Bob\",\"battle_id\":3,\"host\":\"Ann\"}\r\n" + lobby +
             "{\"uid\":\"Dan\",\"battle_id\":4,\"host\":\"Ann\"}\r\n");
  ASSERT_TRUE(h.runUntil([&] { return h.events.size() >= 2; }));
  h.runUntil([&] { return false; }, 100);
  // The two events are the failed search and Bob's pairing; a third would mean that Dan's was
  // taken too.
  ASSERT_EQ(h.events.size(), 2u) << json(h.events).dump();
  EXPECT_EQ(h.events[1], (json{{"type", game::CLIENT_AVAILABLE_PLAYER_FOUND}, {"matchPlayerName", "Bob"}}));
  // The id came as the number 3 and is held as text.
  EXPECT_EQ(h.g.battleId, std::optional<std::string>("3"));
  EXPECT_TRUE(h.logged("Player name not found!"));
  const std::string wire =
      "cmd=subscribe&topic=android_snooker_battle\r\ncmd=unsubscribe&topic=android_snooker_battle\r\n"
      "cmd=subscribe&topic=snooker_Bob\r\ncmd=subscribe&topic=stat_Ann\r\n";
  EXPECT_EQ(relay.received(wire), wire);
  EXPECT_TRUE(h.client->isHeartbeatRunning());
}

TEST(RelayChannel, ANewMatchOnTheSameConnectionGivesUpTheLastMatchsTopicsFirst) {
  std::atomic<int> answers{0};
  RecordingHttp http([&](const RecordingHttp::Request&) {
    // The first search pairs with Bob and later ones with Carl. The opponent is also named as
    // host, so Ann is matched at once both times.
    const char* opponent = answers++ == 0 ? "Bob" : "Carl";
    return RecordingHttp::Reply{200, std::string(R"({"res":1,"battle_uid":")") + opponent +
                                         R"(","battle_id":"b1","host":")" + opponent + "\"}"};
  });
  ScriptedRelay relay;
  Harness h(http.url(), relay.port(), "dev", "Ann");
  h.client->clientFindPlayer(8);
  ASSERT_TRUE(h.runUntil([&] { return h.eventsOf(game::CLIENT_AVAILABLE_PLAYER_FOUND).size() == 1; }));
  ASSERT_TRUE(relay.waitConnected());
  const std::string first = "cmd=subscribe&topic=snooker_Bob\r\ncmd=subscribe&topic=stat_Ann\r\n";
  ASSERT_EQ(relay.received(first), first);
  // The next search after a decided frame keeps the connection.
  h.client->clientFindPlayer(8);
  ASSERT_TRUE(h.runUntil([&] { return h.eventsOf(game::CLIENT_AVAILABLE_PLAYER_FOUND).size() == 2; }));
  // The text starts with the first match's lines, which shows that the same connection is in use.
  // The own status topic is given up and claimed again although its name stays the same.
  const std::string wire = first +
                           "cmd=unsubscribe&topic=snooker_Bob\r\ncmd=unsubscribe&topic=stat_Ann\r\n"
                           "cmd=subscribe&topic=snooker_Carl\r\ncmd=subscribe&topic=stat_Ann\r\n";
  EXPECT_EQ(relay.received(wire), wire);
  EXPECT_TRUE(h.client->isHeartbeatRunning());
}

TEST(RelayChannel, ARefusedNameClaimInAMatchIsToldWithItsReasonAndTheMatchDropped) {
  // A bare refusal of the claim gives no reason, so the client reports "name-owned". When an error
  // line comes first, its reason is the one told, as with "bad-token". The third case concerns the
  // own game topic, not the status topic.
  const struct {
    const char* name;
    std::string lines;
    const char* reason;
  } cases[] = {
      {"claim refused", "cmd=subscribe&res=0&topic=stat_Ann\r\n", "name-owned"},
      {"token refused", "cmd=error&reason=bad-token&topic=stat_Ann\r\ncmd=subscribe&res=0&topic=stat_Ann\r\n",
       "bad-token"},
      {"publication refused", "cmd=error&reason=not-owner&topic=snooker_Ann\r\n", "not-owner"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh match, because a refusal drops it.
    Matched m;
    // Someone else's refusals and a claim of another topic are no concern of ours.
    m.relay.send("cmd=subscribe&res=0&topic=stat_Zed\r\ncmd=error&reason=not-owner&topic=snooker_Zed\r\n");
    // A few frames give the client a chance to act wrongly on the lines for Zed before the real
    // refusal is sent.
    m.h.frames(10);
    ASSERT_TRUE(m.h.eventsOf(game::CLIENT_NAME_REFUSED).empty());
    m.relay.send(c.lines);
    ASSERT_TRUE(m.h.runUntil([&] { return !m.h.eventsOf(game::CLIENT_NAME_REFUSED).empty(); }, 5000));
    EXPECT_EQ(m.h.eventsOf(game::CLIENT_NAME_REFUSED)[0]["reason"], std::string(c.reason));
    // The match is given up at once: the client is idle and no longer sends keeps, unlike after a
    // lost link, where it tries to come back.
    EXPECT_EQ(m.h.client->searchState(), Client::SearchState::Idle);
    EXPECT_FALSE(m.h.client->isHeartbeatRunning());
  }
}
