// A game paired with a fake opponent on a scripted relay: whatever the
// opponent publishes, a message with missing or mistyped fields, an unknown
// state, a huge array, a position off the table or a non-finite number is
// ignored with a log line and leaves the table as it was; a relay that
// sends garbage or closes leaves the app running.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "game_process.h"

using nlohmann::json;
using namespace onlinetest;

namespace {

// The game joins a waiting "Bob" at once (it is the guest: Bob breaks).
RecordingHttp::Reply battleWithBob(const RecordingHttp::Request& r) {
  // Only the battle request gets a match. Every other target gets the bare "res":0 below.
  if (r.target.find("/api/battle.php") != std::string::npos)
    return {200, R"({"res":1,"battle_uid":"Bob","battle_id":"b1","host":"Bob"})"};
  return {200, R"({"res":0})"};
}

// Wraps a message in one relay line ended by CRLF. The message goes in unescaped, so the ones used
// here contain neither '&' nor a line break, which the line format itself uses.
std::string fromBob(const std::string& message) { return "cmd=publish&topic=snooker_Bob&message=" + message + "\r\n"; }

// Repeats one point n times as JSON text: ballsPos(2, 200, 150) gives
// [[200.000000,150.000000],[200.000000,150.000000]], and n = 0 gives [].
std::string ballsPos(std::size_t n, double x, double y) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) s += (i ? ",[" : "[") + std::to_string(x) + "," + std::to_string(y) + "]";
  return s + "]";
}

// A JSON list of count ones: icons(3) gives [1,1,1].
std::string icons(int count) {
  std::string s = "[";
  for (int i = 0; i < count; ++i) s += (i ? ",1" : "1");
  return s + "]";
}

struct Case {
  const char* what;
  std::string line;  // exactly as the relay sends it
  bool counted;      // reaches the scene and is counted as ignored
};

}  // namespace

// All cases run against one game, and each is compared with a single snapshot taken before the
// first, so a change that one case lets through also shows in those after it.
TEST(OnlineBadInput, EveryMalformedPeerMessageIsIgnoredAndTheTableStaysAsItWas) {
  RealServers servers;
  TempDir dir;
  RecordingHttp http(battleWithBob);
  ScriptedRelay relay;
  // The game is built last because it needs the relay's port and the HTTP address. Being last, it
  // is also destroyed first, before the servers it talks to.
  Game g(servers, dir.path() / "g", 1, relay.port(), {}, http.url());
  openOnlineTable(g, "8ball");
  json d;
  ASSERT_TRUE(runOne(g, d, [&] { return d["state"]["intro"] == "done"; })) << g.errors();
  ASSERT_TRUE(relay.waitConnected(1000));
  ASSERT_EQ(d["state"]["role"], "guest");
  // It is the opponent's turn, so a bad shot below is not refused merely for coming out of turn.
  ASSERT_EQ(d["state"]["currentPlayer"], "bot");
  const std::string cx = "\"tableX\":0,\"tableY\":0";
  // One less than the number of balls: ballsPos(n + 1, ...) is a complete set and ballsPos(n, ...)
  // is one pair short.
  const std::size_t n = d["state"]["balls"].size() - 1;
  const std::string okPos = ballsPos(n + 1, 200, 150);
  // Bare fields without braces, to be placed inside "data":{...}. The same shot is accepted at the
  // end of the test, so the case that uses it here differs only in its state being text.
  const std::string shot = R"("r":0,"xForce":-10,"yForce":0,"ctX":0,"ctY":0)";
  // Each case spoils one thing and keeps the rest well formed. Where substr(1) is used, it drops
  // the opening bracket of n generated pairs so that one bad pair can go in front, which keeps the
  // total at n + 1. The number 1e999 does not fit in a double, and those cases expect no count,
  // just like text that is not JSON.
  const std::vector<Case> cases = {
      {"a line that is no relay reply", "garbage without any field\r\n", false},
      {"a publication without its message", "cmd=publish&topic=snooker_Bob\r\n", false},
      {"a message that is not JSON", fromBob("}{ not json"), false},
      {"a JSON string that holds no object", fromBob(R"("just text")"), false},
      {"no state", fromBob(R"({"data":{}})"), true},
      {"a state that is text", fromBob(R"({"state":"3","data":{)" + shot + "}}"), true},
      {"an unknown state", fromBob(R"({"state":99,"data":{}})"), true},
      {"a shot without data", fromBob(R"({"state":3})"), true},
      {"a shot with a force given as text",
       fromBob(R"({"state":3,"data":{"r":0,"xForce":"-10","yForce":0,"ctX":0,"ctY":0}})"), true},
      {"a shot without its point", fromBob(R"({"state":3,"data":{"r":0,"xForce":-10,"yForce":0}})"), true},
      {"a shot with an infinite force",
       fromBob(R"({"state":3,"data":{"r":0,"xForce":1e999,"yForce":0,"ctX":0,"ctY":0}})"), false},
      {"a shot far beyond full power",
       fromBob(R"({"state":3,"data":{"r":0,"xForce":-100000,"yForce":0,"ctX":0,"ctY":0}})"), true},
      {"a shot struck off the ball", fromBob(R"({"state":3,"data":{"r":0,"xForce":-10,"yForce":0,"ctX":500,"ctY":0}})"),
       true},
      {"positions one pair short",
       fromBob(R"({"state":2,"data":{"ballsPos":)" + ballsPos(n, 200, 150) + "," + cx + "}}"), true},
      {"a huge position array",
       fromBob(R"({"state":2,"data":{"ballsPos":)" + ballsPos(40000, 200, 150) + "," + cx + "}}"), true},
      {"a position off the table",
       fromBob(R"({"state":2,"data":{"ballsPos":)" + ballsPos(n + 1, -5000, 150) + "," + cx + "}}"), true},
      {"an infinite position",
       fromBob(R"({"state":2,"data":{"ballsPos":[[1e999,150],)" + ballsPos(n, 200, 150).substr(1) + "," + cx + "}}"),
       false},
      {"positions without the corner", fromBob(R"({"state":2,"data":{"ballsPos":)" + okPos + "}}"), true},
      {"a pair of three numbers",
       fromBob(R"({"state":2,"data":{"ballsPos":[[200,150,3],)" + ballsPos(n, 200, 150).substr(1) + "," + cx + "}}"),
       true},
      {"on-table flags that are numbers", fromBob(R"({"state":2,"data":{"ballActive":[1,2,3]}})"), true},
      {"a count that is negative", fromBob(R"({"state":2,"data":{"myBalls":-4}})"), true},
      {"an icon list that is huge", fromBob(R"({"state":2,"data":{"myBallIcons":)" + icons(1000) + "}}"), true},
      {"a placement off the table", fromBob(R"({"state":1,"data":{"cbX":-100,"cbY":5}})"), true},
      {"a placement given as text", fromBob(R"({"state":1,"data":{"cbX":"200","cbY":150}})"), true},
      {"a chat without text", fromBob(R"({"state":10,"data":{"contents":42}})"), true},
      {"a chat far too long", fromBob(R"({"state":10,"data":{"contents":")" + std::string(5000, 'x') + "\"}}"), true},
      {"a profile whose data is a list", fromBob(R"({"state":12,"data":[1,2]})"), true},
      {"a state that is never sent", fromBob(R"({"state":5})"), false},
  };
  d = g.dumpAfter("frames 30\n");
  // A copy, so it keeps the old values when d is overwritten in the loop.
  const json before = d["state"];
  // A running total that starts from what the game has already counted, not from zero.
  int counted = before["ignoredMessages"];
  for (const Case& c : cases) {
    relay.send(c.line);
    // Real time for the bytes to arrive, then frames for the game to read them.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    d = g.dumpAfter("frames 30\n");
    ASSERT_FALSE(d.is_null()) << "the game ended after " << c.what << "\n" << g.errors();
    const json& s = d["state"];
    // The total must rise by exactly one for a counted case and stay put otherwise, so a message
    // counted twice fails as well as one not counted.
    if (c.counted) ++counted;
    EXPECT_EQ(s["ignoredMessages"], counted) << c.what;
    EXPECT_EQ(d["scene"], "gameScene4") << c.what;
    EXPECT_EQ(s["stateHash"], before["stateHash"]) << c.what;
    EXPECT_EQ(s["balls"], before["balls"]) << c.what;
    EXPECT_EQ(s["currentPlayer"], "bot") << c.what;
    EXPECT_FALSE(s["pendingSync"]) << c.what;
    EXPECT_EQ(s["shotsReplayed"], 0) << c.what;
    EXPECT_EQ(s["placements"]["received"], 0) << c.what;
    EXPECT_EQ(s["chatReceived"], json::array()) << c.what;
    EXPECT_EQ(s["opponentStick"], 1) << c.what;
    EXPECT_FALSE(s["frameOver"]) << c.what;
  }
  EXPECT_NE(g.errors().find("online: message ignored: unknown state 99"), std::string::npos);
  // The logged reason shows that the position at -5000 was refused for its place, not for the
  // number of pairs.
  EXPECT_NE(g.errors().find("online: message ignored: synchronisation with a bad \"ballsPos outside the table\""),
            std::string::npos);

  // After all that the table still takes the opponent's real messages.
  relay.send(fromBob(R"({"state":10,"data":{"contents":"Nice shot!!!"}})") +
             fromBob(R"({"state":3,"data":{)" + shot + "}}"));
  // Both lines went out in one send with the chat first, so waiting for the shot is meant to cover
  // the chat too.
  ASSERT_TRUE(runOne(g, d, [&] { return d["state"]["shotsReplayed"] == 1; })) << g.errors();
  // The braces make a one-element array, so this also checks that none of the refused chats was
  // kept.
  EXPECT_EQ(d["state"]["chatReceived"], json{"Nice shot!!!"});
  EXPECT_NE(g.errors().find("Chat content: Nice shot!!!"), std::string::npos);
  // The hash does change when a shot is really played, which gives the equality checks in the loop
  // their meaning.
  EXPECT_NE(d["state"]["stateHash"], before["stateHash"]);

  // A relay that goes away leaves the app running, on its table, dialling back.
  relay.closeClient();
  d = g.dumpAfter("frames 120\n");
  ASSERT_FALSE(d.is_null()) << g.errors();
  EXPECT_EQ(d["scene"], "gameScene4");
  EXPECT_EQ(d["state"]["link"]["drops"], 1);
  EXPECT_NE(g.errors().find("relay connection lost (closed by the relay)"), std::string::npos);
  // A longer run after the loss checks only that the game still answers and stays in its scene,
  // not how often it dialled.
  d = g.dumpAfter("frames 600\n");
  ASSERT_FALSE(d.is_null()) << g.errors();
  EXPECT_EQ(d["scene"], "gameScene4");
}
