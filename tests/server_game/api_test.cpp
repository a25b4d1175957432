// Every path's answer, in the form the app reads it.
#include <gtest/gtest.h>

#include "common/name_token.h"

#include "test_support.h"

using namespace testsupport;
using nlohmann::json;

namespace {

// Sends requests to a running game server and checks each answer's status, body or JSON fields,
// then reads the profile back to see what the request left behind. A typical flow claims a name
// with account, pairs two devices with battle, reports the winner with score and checks the totals
// with info. The order matters: a search has to be waiting before a second one can pair with it,
// and only the pairing answer carries the battle_id that score needs. Time-dependent counts are
// tested by moving the fixture's clock, not by sleeping.
class ApiTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test. The tests rely on this to start with no
  // known devices, held names or waiting searches, and so reuse "dev-1" and "Ann" freely.
  ServerFixture s;

  Answer reg(const std::string& dev) { return s.get("/api/reg.php", {{"device_id", dev}, {"plat", "android"}}); }
  // No caller here overrides type, so searches within a test differ only in device and name.
  Answer battle(const std::string& dev, const std::string& uid, const std::string& type = "8") {
    return s.get("/api/battle.php", {{"device_id", dev}, {"uid", uid}, {"plat", "android"}, {"type", type}});
  }
  // The wanted name travels as uid, the same key under which info returns it.
  Answer account(const std::string& dev, const std::string& name) {
    return s.get("/api/account.php", {{"device_id", dev}, {"uid", name}});
  }
  json info(const std::string& dev) { return s.get("/api/get_info.php", {{"device_id", dev}}).json(); }
  // The id and the value are passed as text, so a test can also send an id that no pairing gave
  // it.
  Answer score(const std::string& dev, const std::string& uid, const std::string& battleId, const std::string& value) {
    return s.get("/api/score.php", {{"device_id", dev}, {"uid", uid}, {"battle_id", battleId}, {"score", value}});
  }
};

TEST_F(ApiTest, RegistrationAnswersOkAndCountsTheDeviceOnline) {
  auto a = reg("dev-1");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "ok");
  // Asking for the count also marks the asker as seen, so the query must come from dev-1 itself;
  // another device would make it 2.
  auto n = s.get("/api/online_num.php", {{"device_id", "dev-1"}});
  EXPECT_EQ(n.status, 200);
  EXPECT_EQ(n.body, "1");
}

TEST_F(ApiTest, UnknownDeviceHasAnEmptyProfile) {
  // at() throws on a missing key, so the unset fields must be present as null and not left out.
  json i = info("nobody");
  EXPECT_TRUE(i.at("uid").is_null());
  EXPECT_TRUE(i.at("sex").is_null());
  EXPECT_TRUE(i.at("fb").is_null());
  EXPECT_EQ(i.at("wins"), 0);
  EXPECT_EQ(i.at("losses"), 0);
}

TEST_F(ApiTest, SexAndFacebookFormsFillTheProfile) {
  ASSERT_EQ(reg("dev-1").body, "ok");
  ASSERT_EQ(account("dev-1", "Ann").body, "ok");
  auto a = s.get("/api/sex.php", {{"device_id", "dev-1"}, {"sex", "female"}});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "ok");
  // The account text contains ?, = and &, which also have a meaning in a query string. It must
  // come back whole, not cut at the &.
  auto b =
      s.get("/api/sex.php",
            {{"device_id", "dev-1"}, {"chat_type", "facebooke"}, {"chat_account", "https://fb.example/ann?x=1&y=2"}});
  EXPECT_EQ(b.body, "ok");
  json i = info("dev-1");
  EXPECT_EQ(i.at("uid"), "Ann");
  EXPECT_EQ(i.at("sex"), "female");
  EXPECT_EQ(i.at("fb"), "https://fb.example/ann?x=1&y=2");

  // An unsupported chat_type gets a 400 and leaves the stored fb as it was.
  auto other = s.get("/api/sex.php", {{"device_id", "dev-1"}, {"chat_type", "twitter"}, {"chat_account", "x"}});
  EXPECT_EQ(other.status, 400);
  EXPECT_EQ(info("dev-1").at("fb"), "https://fb.example/ann?x=1&y=2");
}

TEST_F(ApiTest, NameIsRefusedWhenAnotherDeviceHoldsIt) {
  EXPECT_EQ(account("dev-1", "Ann").body, "ok");
  EXPECT_EQ(account("dev-1", "Ann").body, "ok");  // already this device's
  // A taken name still answers 200, unlike a malformed one, which gets 400. Only the body tells
  // the caller that the claim failed.
  auto taken = account("dev-2", "Ann");
  EXPECT_EQ(taken.status, 200);
  EXPECT_NE(taken.body, "ok");
  EXPECT_EQ(info("dev-2").at("uid"), nullptr);
  // A rename frees the old name.
  EXPECT_EQ(account("dev-1", "Annie").body, "ok");
  EXPECT_EQ(account("dev-2", "Ann").body, "ok");
  EXPECT_EQ(info("dev-1").at("uid"), "Annie");
  EXPECT_EQ(info("dev-2").at("uid"), "Ann");
}

TEST_F(ApiTest, NamesAreOneToTenBytesWithoutRelayDelimiters) {
  struct Case {
    std::string name;
    bool accepted;
  };
  // Ten bytes pass and eleven fail, which pins the upper limit. A guest name is refused only when
  // nothing but digits follows "Guest", so the bare word and "Guest12a" pass.
  const Case cases[] = {
      {"", false},
      {"a", true},
      {"abcdefghij", true},
      {"abcdefghijk", false},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", true},           // 5 two-byte letters: 10 bytes
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", false},  // 12 bytes
      {"a&b", false},
      {"a=b", false},
      {"tab\there", false},
      {"two words", true},
      {"Guest123", false},  // kept for the guest names the app makes up
      {"Guest", true},
      {"Guest12a", true},
  };
  // Each case claims from its own device, dev-0 to dev-12, so no claim is a rename of an earlier
  // one.
  int n = 0;
  for (auto& c : cases) {
    auto a = account("dev-" + std::to_string(n++), c.name);
    if (c.accepted) {
      EXPECT_EQ(a.body, "ok") << "name \"" << c.name << "\"";
    } else {
      EXPECT_EQ(a.status, 400) << "name \"" << c.name << "\"";
      EXPECT_NE(a.body, "ok");
    }
  }
}

TEST_F(ApiTest, SqlMetacharactersAreStoredAsText) {
  // Nine bytes with no & or =, so the name rules let it through and it really reaches the storage.
  const std::string name = "x';DROP--";
  ASSERT_EQ(account("dev-1", name).body, "ok");
  ASSERT_EQ(s.get("/api/sex.php", {{"device_id", "dev-1"}, {"sex", "\" OR 1=1 --"}}).body, "ok");
  json i = info("dev-1");
  EXPECT_EQ(i.at("uid"), name);
  EXPECT_EQ(i.at("sex"), "\" OR 1=1 --");
  // The lookup for a holder must match this text literally too, or dev-2 would be given the same
  // name.
  EXPECT_NE(account("dev-2", name).body, "ok");
  EXPECT_EQ(account("dev-2", "' OR ''='").status, 400);  // '=' is refused, not interpreted
  EXPECT_EQ(account("dev-3", "b' OR '1").body, "ok");
  EXPECT_TRUE(info("dev-2").at("uid").is_null());
}

TEST_F(ApiTest, BattleAnswersWaitingThenPairing) {
  // The whole object is compared, so a waiting answer may hold no battle fields beside res and
  // token.
  json first = battle("dev-1", "Ann").json();
  // Each searcher gets the relay's proof of its own name.
  EXPECT_EQ(first, json({{"res", 0}, {"token", server::nameToken("test-secret", "Ann")}}));
  json second = battle("dev-2", "Bob").json();
  EXPECT_EQ(second.at("token"), server::nameToken("test-secret", "Bob"));
  EXPECT_EQ(second.at("res"), 1);
  EXPECT_TRUE(second.at("res").is_number());
  // The first searcher is both the opponent reported to the second and the host of the frame.
  EXPECT_EQ(second.at("battle_uid"), "Ann");
  EXPECT_EQ(second.at("host"), "Ann");
  EXPECT_TRUE(second.at("battle_id").is_number_integer());
}

TEST_F(ApiTest, ScoreCountsOneWinAndOneLossPerBattle) {
  ASSERT_EQ(account("dev-1", "Ann").body, "ok");
  ASSERT_EQ(account("dev-2", "Bob").body, "ok");
  ASSERT_EQ(battle("dev-1", "Ann").json().at("res"), 0);
  std::string id = std::to_string(battle("dev-2", "Bob").json().at("battle_id").get<int64_t>());

  // Only the winner reports. The server adds the other player's loss itself, with no request from
  // dev-1.
  EXPECT_EQ(score("dev-2", "Bob", id, "7").body, "ok");
  EXPECT_EQ(info("dev-2").at("wins"), 1);
  EXPECT_EQ(info("dev-2").at("losses"), 0);
  EXPECT_EQ(info("dev-1").at("wins"), 0);
  EXPECT_EQ(info("dev-1").at("losses"), 1);

  EXPECT_EQ(score("dev-1", "Ann", id, "3").status, 409);  // a battle has one winner
  EXPECT_EQ(score("dev-3", "Cid", id, "3").status, 403);  // not a player of it
  // Bob has already won this battle, yet the answer is 403 and not 409: the mismatch of device and
  // name is what gets reported.
  EXPECT_EQ(score("dev-1", "Bob", id, "3").status, 403);  // a device can't score under another's name
  EXPECT_EQ(score("dev-2", "Bob", "999", "3").status, 404);
  // The refused reports must not have moved either total.
  EXPECT_EQ(info("dev-2").at("wins"), 1);
  EXPECT_EQ(info("dev-1").at("losses"), 1);
}

TEST_F(ApiTest, TopListsNamedPlayersByBestScore) {
  const char* names[] = {"Ann", "Bob", "Cid", "Dee"};
  const int scores[] = {4, 9, 1, 6};
  for (int i = 0; i < 4; ++i) {
    // The guest searches first, so the named player's search pairs at once and returns the
    // battle_id. Each round uses up its waiter and leaves nobody to pair with the next one.
    std::string waiter = "w" + std::to_string(i), winner = "p" + std::to_string(i);
    ASSERT_EQ(account(winner, names[i]).body, "ok");
    ASSERT_EQ(battle(waiter, "Guest" + std::to_string(i)).json().at("res"), 0);
    auto id = battle(winner, names[i]).json().at("battle_id").get<int64_t>();
    ASSERT_EQ(score(winner, names[i], std::to_string(id), std::to_string(scores[i])).body, "ok");
  }
  json top = s.get("/api/top.php", {{"n", "3"}}).json();
  // Best scores in order are Bob 9, Dee 6, Ann 4 and Cid 1, so a list of three drops Cid.
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].at("uid"), "Bob");
  EXPECT_EQ(top[0].at("score"), 9);
  EXPECT_EQ(top[0].at("wins"), 1);
  EXPECT_EQ(top[1].at("uid"), "Dee");
  EXPECT_EQ(top[2].at("uid"), "Ann");
  EXPECT_EQ(s.get("/api/top.php", {{"n", "0"}}).status, 400);
  EXPECT_EQ(s.get("/api/top.php", {{"n", "lots"}}).status, 400);
}

TEST_F(ApiTest, PushTokenIsStored) {
  auto a = s.get("/api/push.php",
                 {{"send_id", ""}, {"reg_id", "tok:123/abc"}, {"device_id", "dev-1"}, {"app_name", "Ravelpot"}});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "ok");
  // Read straight from the storage, since the push answer is only "ok". A second token for the
  // same device replaces the first.
  EXPECT_EQ(s.server().storage().pushToken("dev-1"), "tok:123/abc");
  s.get("/api/push.php", {{"send_id", ""}, {"reg_id", "tok:456"}, {"device_id", "dev-1"}, {"app_name", "Ravelpot"}});
  EXPECT_EQ(s.server().storage().pushToken("dev-1"), "tok:456");
}

TEST_F(ApiTest, OnlineNumCountsDevicesSeenInTheLastFiveMinutes) {
  const int64_t t0 = s.now();
  reg("a");  // t0
  s.advance(100'000);
  // A search counts as being seen: b never registers.
  battle("b", "Bob");  // t0 + 100 s
  s.advance(100'000);
  auto n = s.get("/api/online_num.php", {{"device_id", "c"}});  // t0 + 200 s
  EXPECT_EQ(n.body, "3");

  // The window excludes its far end: a, seen at t0, still counts after 299 s but not after exactly
  // 300 s.
  s.setNow(t0 + 299'000);
  EXPECT_EQ(s.get("/api/online_num.php", {{"device_id", "c"}}).body, "3");
  s.setNow(t0 + 300'000);  // "a" was seen five minutes ago
  EXPECT_EQ(s.get("/api/online_num.php", {{"device_id", "c"}}).body, "2");
  // b was last seen at 100 s, 290 s ago, and c has just asked again.
  s.setNow(t0 + 390'000);
  EXPECT_EQ(s.get("/api/online_num.php", {{"device_id", "c"}}).body, "2");  // b and c
  reg("a");                                                                 // back again
  EXPECT_EQ(s.get("/api/online_num.php", {{"device_id", "c"}}).body, "3");
  // a's last request was at 390 s, far outside the window, so only the asking device is left.
  s.setNow(t0 + 2'000'000);
  EXPECT_EQ(s.get("/api/online_num.php", {{"device_id", "c"}}).body, "1");
}

TEST_F(ApiTest, PromoWallListIsStableAndItsIconsAreServed) {
  auto a = request(s.port(), "/api/a.php?cid=123456", http::verb::post);
  ASSERT_EQ(a.status, 200);
  json list = a.json();
  ASSERT_TRUE(list.is_array());
  ASSERT_GE(list.size(), 2u);
  for (auto& e : list) {
    ASSERT_TRUE(e.at("img").is_string());
    EXPECT_TRUE(e.at("url").is_string());
    EXPECT_TRUE(e.at("desc").is_string());
    std::string img = e.at("img");
    // Icon addresses must be absolute and point at this server; cutting the prefix off leaves the
    // path to request.
    std::string prefix = "http://127.0.0.1:" + std::to_string(s.port());
    ASSERT_EQ(img.rfind(prefix, 0), 0u) << img;
    auto icon = request(s.port(), img.substr(prefix.size()));
    EXPECT_EQ(icon.status, 200);
    // The PNG signature shows that an image came back, not some other body with status 200.
    EXPECT_EQ(icon.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  }
  // The app compares digests of the text: the same list must be the same bytes.
  EXPECT_EQ(request(s.port(), "/api/a.php?cid=123456", http::verb::post).body, a.body);
  EXPECT_EQ(request(s.port(), "/api/a.php", http::verb::post).status, 400);
}

TEST_F(ApiTest, OnlyListedIconsAreServed) {
  // The climb out of the folder is tried plainly, with encoded dots and with encoded slashes, as
  // each form may be decoded at a different step. The bare folder must not answer either.
  for (const char* target : {"/wall/nothing.png", "/wall/../wall.json", "/wall/%2E%2E/wall.json", "/wall/",
                             "/wall/..%2F..%2Fconfig%2Fgame.json"})
    EXPECT_EQ(request(s.port(), target).status, 404) << target;
}

TEST_F(ApiTest, UnknownPathsAndMethods) {
  EXPECT_EQ(request(s.port(), "/").status, 404);
  EXPECT_EQ(request(s.port(), "/api/other.php").status, 404);
  // Each path takes the one method the app sends; a 405 names it.
  struct Case {
    const char* target;
    http::verb method;
    const char* allow;
  } cases[] = {
      {"/api/reg.php?device_id=a&plat=android", http::verb::post, "GET"},
      {"/api/battle.php?device_id=a&uid=A&plat=android&type=8", http::verb::put, "GET"},
      {"/api/a.php?cid=123456", http::verb::get, "POST"},
      {"/api/a.php?cid=123456", http::verb::head, "POST"},
      {"/wall/icon1.png", http::verb::post, "GET"},
  };
  // The HEAD case shows that a POST path makes no exception for it.
  for (auto& c : cases) {
    auto a = request(s.port(), c.target, c.method);
    EXPECT_EQ(a.status, 405) << c.target;
    EXPECT_EQ(a.allow, c.allow) << c.target;
  }
  // A request with the right method carries no Allow value.
  EXPECT_EQ(request(s.port(), "/api/reg.php?device_id=a&plat=android").allow, "");
}

TEST_F(ApiTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  Connection c(s.port());
  for (int i = 0; i < 5; ++i) {
    auto a = c.get(url("/api/reg.php", {{"device_id", "k" + std::to_string(i)}, {"plat", "android"}}));
    EXPECT_EQ(a.body, "ok");
  }
  // This sixth request uses the same connection, and k0 is already among the five devices, so
  // asking adds nobody.
  EXPECT_EQ(c.get("/api/online_num.php?device_id=k0").body, "5");
}

}  // namespace
