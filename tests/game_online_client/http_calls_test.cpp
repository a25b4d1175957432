// Each game-server call's request line (path, keys in order, percent-encoded
// values) and the event its answer turns into, against a recording server.
#include <gtest/gtest.h>

#include <map>

#include "game/shell/constants.h"
#include "support.h"

using namespace game::online;
using nlohmann::json;
using onlinetest::Harness;
using onlinetest::RecordingHttp;

namespace {

// Answers by path; the tests set the bodies.
struct Answers {
  // Keyed by path without the query. The server's handler holds this object by reference, so a
  // test changes the next answer by writing here before it makes the call.
  std::map<std::string, RecordingHttp::Reply> byPath;
  RecordingHttp::Reply operator()(const RecordingHttp::Request& r) const {
    // Without a "?" find gives npos and substr keeps the whole target, so both forms of a request
    // match the same key.
    const auto it = byPath.find(r.target.substr(0, r.target.find('?')));
    return it == byPath.end() ? RecordingHttp::Reply{404, "no"} : it->second;
  }
};

}  // namespace

TEST(HttpCalls, RequestLinesCarryKeysInOrderAndEncodedValues) {
  RecordingHttp server([](const RecordingHttp::Request&) { return RecordingHttp::Reply{200, "ok"}; });
  // The second argument is the relay port. No relay is started here, which does not matter, as
  // this test looks only at the HTTP requests. The device id holds a space, "&" and "=", so an
  // unencoded value would split into extra keys.
  Harness h(server.url(), 1, "dev id&1=2");
  Client& c = *h.client;
  // Names with a space, "&", "=" and UTF-8 (e acute, a pool emoji).
  const std::string name = "Ann Lee&x=1 \xC3\xA9\xF0\x9F\x8E\xB1";
  const std::string encName = "Ann%20Lee%26x%3D1%20%C3%A9%F0%9F%8E%B1";
  const std::string dev = "dev%20id%261%3D2";
  struct Case {
    std::function<void()> call;
    std::string target;
  };
  // The cases share one client and run in order: the search by name sets userName, the next one
  // clears it, and the two after that rely on the guest name still being used. Keys are compared
  // as one string, so a changed order fails as well as a changed value.
  const std::vector<Case> cases = {
      {[&] { c.clientRegisterDeviceId(); }, "/api/reg.php?device_id=" + dev + "&plat=android"},
      {[&] { c.clientUpdateSex("fe male"); }, "/api/sex.php?device_id=" + dev + "&sex=fe%20male"},
      {[&] { c.clientUpdateFbPage("https://fb.example/p?id=1&x"); },
       "/api/sex.php?device_id=" + dev + "&chat_type=facebooke&chat_account=https%3A%2F%2Ffb.example%2Fp%3Fid%3D1%26x"},
      {[&] { c.clientGetOnlinePlayerNum(); }, "/api/online_num.php?device_id=" + dev},
      {[&] { c.clientGetPlayerInfo("other dev"); }, "/api/get_info.php?device_id=other%20dev"},
      {[&] { c.clientSubmitScore("d 1", name, "b=9", 12); },
       "/api/score.php?device_id=d%201&uid=" + encName + "&battle_id=b%3D9&score=12"},
      {[&] { c.clientUpdateNickName("d 1", name); }, "/api/account.php?device_id=d%201&uid=" + encName},
      {[&] {
         h.g.existData.userName = name;
         c.clientFindPlayer(9);
       },
       "/api/battle.php?device_id=" + dev + "&uid=" + encName + "&plat=android&type=9"},
      {[&] {
         // With no stored name the client calls itself "Guest" plus a random number. Fixing that
         // number at 1000000 makes the uid predictable.
         h.g.existData.userName.reset();
         h.nextRandom = 1000000;
         c.clientFindPlayer(8);
       },
       "/api/battle.php?device_id=" + dev + "&uid=Guest1000000&plat=android&type=8"},
      // The classic table's search is the one old apps send; the Pro table adds its model last.
      {[&] { c.clientFindPlayer(8, "classic"); },
       "/api/battle.php?device_id=" + dev + "&uid=Guest1000000&plat=android&type=8"},
      {[&] { c.clientFindPlayer(9, "pro"); },
       "/api/battle.php?device_id=" + dev + "&uid=Guest1000000&plat=android&type=9&model=pro"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    cases[i].call();
    // Waits for the server to have seen the request and for the client to have finished with the
    // answer. Requests are counted over the whole test, so entry i belongs to case i only if each
    // call sends exactly one.
    ASSERT_TRUE(h.runUntil([&] { return server.requests().size() == i + 1 && h.http.pending() == 0; })) << i;
    EXPECT_EQ(server.requests()[i].method, "GET") << i;
    EXPECT_EQ(server.requests()[i].target, cases[i].target) << i;
  }
  // The name sent with a search is also kept as the player's name for the match, guest names
  // included.
  EXPECT_EQ(c.myMatchName(), "Guest1000000");
}

TEST(HttpCalls, ScoreWithAMissingArgumentSendsNothing) {
  RecordingHttp server([](const RecordingHttp::Request&) { return RecordingHttp::Reply{200, "ok"}; });
  Harness h(server.url(), 1, "dev");
  // First the name is missing, then the battle id. Either one alone must stop the call before a
  // request is made.
  h.client->clientSubmitScore("dev", std::nullopt, "7", 3);
  h.client->clientSubmitScore("dev", "Ann", std::nullopt, 3);
  // Thirty frames give a request started by mistake time to show up at the server.
  h.frames(30);
  EXPECT_EQ(h.http.pending(), 0u);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(h.logged("Some arguments are nill!"));
}

TEST(HttpCalls, AnswersBecomeEvents) {
  Answers answers;
  RecordingHttp server([&answers](const RecordingHttp::Request& r) { return answers(r); });
  Harness h(server.url(), 1, "dev");
  struct Case {
    const char* what;
    std::string path;
    RecordingHttp::Reply reply;
    std::function<void(game::online::Client&)> call;
    std::optional<json> event;  // none: no event at all
  };
  // The calls treat bad answers differently. The online count allows blanks around the number, but
  // "12 players" and an empty body give 0 rather than 12 or an error, and status 500 gives a
  // network error even though its body is a valid count. The name check passes any body of a 200
  // answer on as it is, while status 400 produces no event. Player info that is not JSON is
  // dropped without an event, and a sex update reports nothing even on success.
  const std::vector<Case> cases = {
      {"online count",
       "/api/online_num.php",
       {200, "12"},
       [](Client& c) { c.clientGetOnlinePlayerNum(); },
       json{{"type", game::CLIENT_GET_ONLINE_PLAYER_NUM}, {"num", 12}}},
      {"online count with blanks",
       "/api/online_num.php",
       {200, " 7\n"},
       [](Client& c) { c.clientGetOnlinePlayerNum(); },
       json{{"type", game::CLIENT_GET_ONLINE_PLAYER_NUM}, {"num", 7}}},
      {"online count not a number",
       "/api/online_num.php",
       {200, "12 players"},
       [](Client& c) { c.clientGetOnlinePlayerNum(); },
       json{{"type", game::CLIENT_GET_ONLINE_PLAYER_NUM}, {"num", 0}}},
      {"online count empty",
       "/api/online_num.php",
       {200, ""},
       [](Client& c) { c.clientGetOnlinePlayerNum(); },
       json{{"type", game::CLIENT_GET_ONLINE_PLAYER_NUM}, {"num", 0}}},
      {"online count refused",
       "/api/online_num.php",
       {500, "12"},
       [](Client& c) { c.clientGetOnlinePlayerNum(); },
       json{{"type", game::CLIENT_NETWORK_ERROR}}},
      {"player info",
       "/api/get_info.php",
       {200, R"({"uid":"Ann","sex":"f","fb":null,"wins":3})"},
       [](Client& c) { c.clientGetPlayerInfo("dev"); },
       json{{"type", game::CLIENT_MY_INFO_RECEIVED},
            {"info", {{"uid", "Ann"}, {"sex", "f"}, {"fb", nullptr}, {"wins", 3}}}}},
      {"player info not JSON",
       "/api/get_info.php",
       {200, "<html>"},
       [](Client& c) { c.clientGetPlayerInfo("dev"); },
       std::nullopt},
      {"name accepted",
       "/api/account.php",
       {200, "ok"},
       [](Client& c) { c.clientUpdateNickName("dev", "Ann"); },
       json{{"type", game::CLIENT_IS_NAME_VALID}, {"info", "ok"}}},
      {"name taken",
       "/api/account.php",
       {200, "taken"},
       [](Client& c) { c.clientUpdateNickName("dev", "Ann"); },
       json{{"type", game::CLIENT_IS_NAME_VALID}, {"info", "taken"}}},
      {"name answer empty",
       "/api/account.php",
       {200, ""},
       [](Client& c) { c.clientUpdateNickName("dev", "Ann"); },
       json{{"type", game::CLIENT_IS_NAME_VALID}, {"info", ""}}},
      {"name check refused",
       "/api/account.php",
       {400, "uid"},
       [](Client& c) { c.clientUpdateNickName("dev", "A&"); },
       std::nullopt},
      {"sex updated", "/api/sex.php", {200, "ok"}, [](Client& c) { c.clientUpdateSex("m"); }, std::nullopt},
  };
  for (const Case& c : cases) {
    answers.byPath[c.path] = c.reply;
    // The harness is shared by all cases, so events of the case before must go or the count of one
    // below would be wrong.
    h.events.clear();
    c.call(*h.client);
    // Waits on the pending requests and not on an event, because several cases must end without
    // one.
    ASSERT_TRUE(h.runUntil([&] { return h.http.pending() == 0; })) << c.what;
    if (c.event) {
      ASSERT_EQ(h.events.size(), 1u) << c.what;
      EXPECT_EQ(h.events[0], *c.event) << c.what;
    } else {
      EXPECT_TRUE(h.events.empty()) << c.what << ": " << json(h.events).dump();
    }
  }
}

TEST(HttpCalls, OnlyAnOkRegistrationMarksTheDeviceRegistered) {
  Answers answers;
  RecordingHttp server([&answers](const RecordingHttp::Request& r) { return answers(r); });
  Harness h(server.url(), 1, "dev");
  int loads = 0;
  h.client->setOnDeviceRegistered([&] { ++loads; });
  // All three answers have status 200, so the body alone decides. It must be exactly "ok": the
  // trailing blank in "ok " is enough to refuse it, unlike the blanks around an online count.
  for (const char* body : {"no", "ok ", ""}) {
    answers.byPath["/api/reg.php"] = {200, body};
    h.client->clientRegisterDeviceId();
    ASSERT_TRUE(h.runUntil([&] { return h.http.pending() == 0; }));
    EXPECT_FALSE(h.g.clientState.has_value()) << body;
  }
  EXPECT_EQ(loads, 0);
  answers.byPath["/api/reg.php"] = {200, "ok"};
  h.client->clientRegisterDeviceId();
  ASSERT_TRUE(h.runUntil([&] { return h.http.pending() == 0; }));
  EXPECT_EQ(h.g.clientState, std::string(game::CLIENT_DEVICE_REGISTERED));
  EXPECT_EQ(loads, 1);
  // Success shows only in clientState and the callback; no event goes out for it.
  EXPECT_TRUE(h.events.empty());
}

TEST(HttpCalls, BattleAnswerDecidesPairingAndGuestRole) {
  Answers answers;
  RecordingHttp server([&answers](const RecordingHttp::Request& r) { return answers(r); });
  struct Case {
    const char* what;
    std::string answer;
    std::string type;
    std::optional<bool> isGuest;
    std::string matchName;
  };
  // The role follows from the host field: the player here is Ann, so host "Bob" makes her the
  // guest and host "Ann" does not. Only the number 1 in res means paired; the text "1" counts as
  // still waiting. A pairing without the opponent's name is useless and ends as a network error.
  const std::vector<Case> cases = {
      {"paired as guest", R"({"res":1,"battle_uid":"Bob","battle_id":5,"host":"Bob"})",
       std::string(game::CLIENT_AVAILABLE_PLAYER_FOUND), true, "Bob"},
      {"kept pairing names us host", R"({"res":1,"battle_uid":"Bob","battle_id":5,"host":"Ann"})",
       std::string(game::CLIENT_AVAILABLE_PLAYER_FOUND), false, "Bob"},
      {"waiting", R"({"res":0})", std::string(game::CLIENT_AVAILABLE_PLAYER_NOT_FOUNT), false, ""},
      {"res as text is no pairing", R"({"res":"1","battle_uid":"Bob"})",
       std::string(game::CLIENT_AVAILABLE_PLAYER_NOT_FOUNT), false, ""},
      {"not JSON", "res=1", std::string(game::CLIENT_NETWORK_ERROR), false, ""},
      {"pairing without a name", R"({"res":1,"battle_id":5})", std::string(game::CLIENT_NETWORK_ERROR), false, ""},
  };
  for (const Case& c : cases) {
    // Each case gets its own relay and client, so an open socket, a running heartbeat or a battle
    // id cannot carry over. The relay is declared first and so outlives the client connected to
    // it.
    onlinetest::ScriptedRelay relay;
    Harness h(server.url(), relay.port(), "dev", "Ann");
    answers.byPath["/api/battle.php"] = {200, c.answer};
    h.client->clientFindPlayer(8);
    ASSERT_TRUE(h.runUntil([&] { return !h.events.empty(); })) << c.what;
    EXPECT_EQ(h.events[0]["type"], c.type) << c.what;
    EXPECT_EQ(h.events[0]["matchPlayerName"], c.matchName) << c.what;
    // The optional is read unchecked, so each case has to give a value, also those that find no
    // opponent.
    EXPECT_EQ(h.events[0]["isGuest"], *c.isGuest) << c.what;
    // The socket is opened before the answer is looked at.
    EXPECT_TRUE(h.client->isSocketOpen()) << c.what;
    const bool paired = c.type == game::CLIENT_AVAILABLE_PLAYER_FOUND;
    const bool waiting = c.type == game::CLIENT_AVAILABLE_PLAYER_NOT_FOUNT;
    EXPECT_EQ(h.client->isHeartbeatRunning(), paired) << c.what;
    // A paired player subscribes to the opponent's snooker topic and to the stat topic under their
    // own name, whether guest or host. A waiting player subscribes to the shared battle topic, and
    // after an error nothing is subscribed although the socket is open.
    const std::string expected = paired    ? "cmd=subscribe&topic=snooker_Bob\r\ncmd=subscribe&topic=stat_Ann\r\n"
                                 : waiting ? "cmd=subscribe&topic=android_snooker_battle\r\n"
                                           : "";
    EXPECT_EQ(relay.received(expected), expected) << c.what;
    if (paired) {
      // The server sends the battle id as the number 5, but it is kept as text.
      EXPECT_EQ(h.g.battleId, std::optional<std::string>("5")) << c.what;
    }
  }
}
