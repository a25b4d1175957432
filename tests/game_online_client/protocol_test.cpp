// The relay's line protocol on its own: reply fields, command lines, and how
// the client acts on each kind of reply (no socket needed for the replies
// that send nothing).
#include <gtest/gtest.h>

#include "engine/net/codec.h"
#include "game/online/client/relay_protocol.h"
#include "game/shell/constants.h"
#include "support.h"

using namespace game::online;
using nlohmann::json;
using onlinetest::Harness;

// The parser splits at each "&" and then at the first "=" of each piece, with no unescaping. A new
// row states one more rule of that split. For "=v&k=" the empty key is kept as well as the empty
// value.
TEST(ParseReply, CutsAtAmpersandsAndFirstEquals) {
  struct Case {
    const char* text;
    ReplyFields expected;
  };
  const Case cases[] = {
      {"", {}},
      {"cmd=subscribe&res=1&topic=stat_Ann", {{"cmd", "subscribe"}, {"res", "1"}, {"topic", "stat_Ann"}}},
      // The message keeps everything after the first "=" of its piece.
      {"cmd=publish&topic=t&message={\"a\":\"x=y==\"}",
       {{"cmd", "publish"}, {"topic", "t"}, {"message", "{\"a\":\"x=y==\"}"}}},
      // Pieces without "=" are skipped, empty values kept.
      {"junk&cmd=&&res", {{"cmd", ""}}},
      // Two replies run together: the later value of a key wins.
      {"cmd=subscribe&res=0cmd=publish&topic=a&topic=b",
       {{"cmd", "subscribe"}, {"res", "0cmd=publish"}, {"topic", "b"}}},
      {"=v&k=", {{"", "v"}, {"k", ""}}},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the streamed text tells which row it
  // was.
  for (const Case& c : cases) EXPECT_EQ(parseReply(c.text), c.expected) << c.text;
}

// An empty string is how formatCommand refuses: a value that would break the line format, or a
// command it does not write such as "auth", gives "" and no partial line.
TEST(FormatCommand, WritesOneLinePerCommand) {
  EXPECT_EQ(formatCommand("subscribe", "snooker_Ann"), "cmd=subscribe&topic=snooker_Ann\r\n");
  // An empty object counts as no message, so the field is left out and the token follows the topic
  // directly.
  EXPECT_EQ(formatCommand("subscribe", "stat_Ann", json::object(), "ab12"),
            "cmd=subscribe&topic=stat_Ann&token=ab12\r\n");
  // Written as it stands, this token would add a second cmd field, and under the later-value rule
  // of parseReply that one would win.
  EXPECT_EQ(formatCommand("subscribe", "stat_Ann", json::object(), "a&cmd=x"), "");
  EXPECT_EQ(formatCommand("unsubscribe", "android_snooker_battle"), "cmd=unsubscribe&topic=android_snooker_battle\r\n");
  EXPECT_EQ(formatCommand("keep"), "cmd=keep\r\n");
  EXPECT_EQ(formatCommand("publish", "snooker_Ann", {{"state", 3}}),
            "cmd=publish&topic=snooker_Ann&message={\"state\":3}\r\n");
  EXPECT_EQ(formatCommand("auth", "x"), "");
  // A line end inside the topic would finish the subscribe early and turn the rest into a publish
  // command of its own.
  EXPECT_EQ(formatCommand("subscribe", "a\r\ncmd=publish&topic=b"), "");
}

TEST(FormatCommand, ChatTextWithAmpersandAndLineEndsSurvivesTheRelayReply) {
  const json message = {{"state", 10}, {"data", {{"msg", "fish & chips\r\nline=2 \xC3\xA9"}}}};
  // The text holds each character that the framing uses: "&" between fields, "=" inside a field
  // and CR LF at the end of a line. The two UTF-8 bytes check that non-ASCII text comes through
  // too.
  const std::string line = formatCommand("publish", "snooker_Ann", message);
  ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
  // The first CR or LF found must already be the closing pair, so none from the chat text is left
  // raw in the line.
  EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 2) << "one line only";
  // What the peer reads back: the relay's reply, cut at "&".
  const std::string body = line.substr(std::string("cmd=publish&topic=snooker_Ann&message=").size());
  // The closing CR LF is taken off because the reader hands over lines without it. A raw "&" in
  // the body would cut the message after "fish " and the decoding below would fail.
  const ReplyFields f = parseReply("cmd=publish&topic=snooker_Ann&message=" + body.substr(0, body.size() - 2));
  const auto decoded = engine::net::decodeJson(f.at("message"));
  ASSERT_TRUE(decoded.has_value());
  // Parsed values are compared, so the way a character was escaped on the wire does not matter,
  // only that it comes back.
  EXPECT_EQ(*decoded, message);
}

namespace {

// One reply and its whole effect. With neither contents nor linkLost set, the reply must raise no
// event at all. The loop looks at linkLost first, so a case sets one or the other.
struct ReplyCase {
  const char* what;
  std::string reply;
  std::optional<json> contents;  // the CLIENT_PUBLISH_CONTENTS expected, or none
  bool linkLost = false;         // CLIENT_OPPONENT_LINK_LOST expected instead
};

}  // namespace

TEST(HandleReply, ActsOnlyOnTheOpponentsTopicAndTheOwnStatusTopic) {
  // This address is only a placeholder for the constructor; the scripted servers further down
  // replace it before the search starts.
  Harness h("http://127.0.0.1:1", 1, "dev");
  h.g.existData.userName = "Ann";
  const std::vector<ReplyCase> cases = {
      {"game message from the opponent", "cmd=publish&topic=snooker_Bob&message={\"state\":3,\"data\":{\"x\":1}}",
       json{{"state", 3}, {"data", {{"x", 1}}}}},
      {"a message whose text holds =",
       "cmd=publish&topic=snooker_Bob&message={\"state\":10,\"data\":{\"msg\":\"a=b\"}}",
       json{{"state", 10}, {"data", {{"msg", "a=b"}}}}},
      {"another player's game topic", "cmd=publish&topic=snooker_Carl&message={\"state\":3}", std::nullopt},
      {"own game topic echoed back", "cmd=publish&topic=snooker_Ann&message={\"state\":3}", std::nullopt},
      {"game message that is not JSON", "cmd=publish&topic=snooker_Bob&message={\"state\":", std::nullopt},
      {"game message that is no object", "cmd=publish&topic=snooker_Bob&message=[1,2]", std::nullopt},
      // The relay's notice tells only of a closed connection, which may come back.
      {"status notice without a body", "cmd=publish&topic=stat_Ann", std::nullopt, true},
      {"status notice with garbage", "cmd=publish&topic=stat_Ann&message=%%%", std::nullopt, true},
      {"status notice naming the opponent", "cmd=publish&topic=stat_Ann&message={\"uid\":\"Bob\"}", std::nullopt, true},
      {"status notice about an earlier opponent", "cmd=publish&topic=stat_Ann&message={\"uid\":\"Old\"}", std::nullopt},
      {"someone else's status topic", "cmd=publish&topic=stat_Bob", std::nullopt},
      {"unknown command", "cmd=error&reason=not-owner&topic=snooker_Bob", std::nullopt},
      {"no command", "topic=snooker_Bob&message={\"state\":3}", std::nullopt},
      {"lobby pairing while not waiting there", "cmd=publish&topic=android_snooker_battle&message={\"uid\":\"Z\"}",
       std::nullopt},
  };
  // Matched with "Bob" through a scripted pairing answer.
  onlinetest::RecordingHttp http([](const onlinetest::RecordingHttp::Request&) {
    // The answer names Bob as host, so Ann joins as the guest and is matched at once, without
    // waiting in the lobby. That is why the lobby pairing in the last case must be ignored.
    return onlinetest::RecordingHttp::Reply{200, R"({"res":1,"battle_uid":"Bob","battle_id":7,"host":"Bob"})"};
  });
  onlinetest::ScriptedRelay relay;
  // Both addresses must be set before clientFindPlayer, which uses them for the search and then
  // for the relay connection.
  h.g.settings.gameServerUrl = http.url();
  h.g.PORT = std::to_string(relay.port());
  h.client->clientFindPlayer(8);
  ASSERT_TRUE(h.runUntil([&] { return !h.eventsOf(game::CLIENT_AVAILABLE_PLAYER_FOUND).empty(); }));
  // The table rests on these two names: snooker_Bob is the topic to listen to and stat_Ann the own
  // status topic. With other names most rows would pass for the wrong reason.
  ASSERT_EQ(h.client->matchPlayerUid(), "Bob");
  ASSERT_EQ(h.client->myMatchName(), "Ann");

  for (const ReplyCase& c : cases) {
    // All cases share one matched client, so the events of the pairing and of earlier cases are
    // dropped here. A new case must leave the match in place for those after it.
    h.events.clear();
    h.client->handleReply(parseReply(c.reply));
    const auto got = h.eventsOf(game::CLIENT_PUBLISH_CONTENTS);
    if (c.linkLost) {
      ASSERT_EQ(h.events.size(), 1u) << c.what;
      EXPECT_EQ(h.events[0], (json{{"type", game::CLIENT_OPPONENT_LINK_LOST}})) << c.what;
    } else if (c.contents) {
      ASSERT_EQ(got.size(), 1u) << c.what;
      EXPECT_EQ(got[0]["contents"], *c.contents) << c.what;
      // Nothing may come along with the publication, so the total is checked besides the count of
      // its own type.
      EXPECT_EQ(h.events.size(), 1u) << c.what;
    } else {
      EXPECT_TRUE(h.events.empty()) << c.what << ": " << json(h.events).dump();
    }
  }
}

// No match is under way here, so a refused topic changes nothing. In a match, a refusal of the own
// status topic ends the match instead.
TEST(HandleReply, SubscribeAnswersAreLoggedOnly) {
  Harness h("http://127.0.0.1:1", 1, "dev");
  h.client->handleReply(parseReply("cmd=subscribe&res=1&topic=a"));
  h.client->handleReply(parseReply("cmd=subscribe&res=0&topic=b"));
  EXPECT_TRUE(h.logged("subscribe successfully"));
  EXPECT_TRUE(h.logged("subscribe failed"));
  EXPECT_TRUE(h.events.empty());
  EXPECT_EQ(h.client->searchState(), Client::SearchState::Idle);
}
