// The Facebook login through the platform adapter: a signed-in account's
// profile reaches myRealName (saved), userName (kept for the next save) and
// the real game server (gender and profile link); a profile without a name,
// a failed login and a missing app id change nothing.
#include <gtest/gtest.h>

#include "../game_online_promo/app_fixture.h"
#include "engine/platform/files.h"
#include "game/online/social/fb_helper.h"
#include "game/shell/constants.h"
#include "support.h"

using namespace promo_test;

namespace {

constexpr const char* kAppId = "123456789012345";

// The app id can be replaced because the last test passes an empty one to stand for a game set up
// without Facebook.
json settingsFor(const std::string& gameUrl, const std::string& appId = kAppId) {
  return {{"gameServerUrl", gameUrl}, {"appWallUrl", gameUrl}, {"relayPort", "1"}, {"facebookAppId", appId}};
}

json savedFile(AppUnderTest& a) {
  // A missing file is read as an empty object, so looking up a member gives null instead of a
  // parse error.
  return json::parse(engine::platform::readFile(a.docs() / "savedData.json").value_or("{}"));
}

// The player's profile as the game server answers it.
json serverInfo(AppUnderTest& a) {
  // The answer comes as a client event, not as a return value: the listener puts it into info and
  // the loop runs until it is there. Other client events are passed over by their type.
  json info;
  const int id = a.engine.events().addListener(std::string(game::online::CLIENT_EVENT), [&](const json& e) {
    if (e.value("type", "") == game::CLIENT_MY_INFO_RECEIVED) info = e["info"];
  });
  a.online->client().clientGetPlayerInfo(a.app->g().myDeviceID);
  a.runUntil([&] { return !info.is_null(); });
  // The listener holds a reference to the local info, so it must be gone before this function
  // returns, or a later event would write to a dead variable.
  a.engine.events().removeListener(id);
  return info;
}

}  // namespace

TEST(FacebookLogin, TheProfileReachesTheRecordAndTheGameServer) {
  onlinetest::RealServers servers;
  AppUnderTest a(settingsFor(servers.gameUrl()));
  // The requests and saves of the start must be over before the file is read, or userNameBefore
  // might not be the value the login finds.
  ASSERT_TRUE(a.settle());
  const auto userNameBefore = savedFile(a)["userName"];
  // The location has a "name" of its own, "Paris", which must not be taken for the player's name.
  a.online->social().facebook().setAccount({{"id", "10001"},
                                            {"name", "Ann Lee"},
                                            {"gender", "female"},
                                            {"link", "https://www.facebook.com/ann.lee"},
                                            {"location", {{"name", "Paris"}}}});
  a.calls();
  a.online->social().fbLogin();
  // myRealName is empty in a new record, so its appearing marks the profile as applied. The
  // requests to the game server may still be running then, which is why the app has to settle
  // before they are checked.
  ASSERT_TRUE(a.runUntil([&] { return a.app->g().existData.myRealName.has_value(); }));
  ASSERT_TRUE(a.settle());

  const json calls = a.calls();
  const auto logins = callsOf(calls, "facebook", "login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0]["appId"], kAppId);
  EXPECT_EQ(logins[0]["permissions"], (json{"publish_actions", "user_friends"}));
  const auto requests = callsOf(calls, "facebook", "request");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "me");
  EXPECT_EQ(requests[0]["method"], "GET");

  EXPECT_EQ(a.app->g().existData.myRealName, "Ann Lee");
  EXPECT_EQ(a.app->g().existData.userName, "Ann Lee");
  EXPECT_EQ(savedFile(a)["myRealName"], "Ann Lee");
  // The two names part here: myRealName is in the file already, while the new userName is only in
  // memory and the file still has the old one.
  EXPECT_EQ(savedFile(a)["userName"], userNameBefore) << "userName is not saved by the login itself";

  // The values are read back from the server, which shows that both were stored and not merely
  // sent.
  const json info = serverInfo(a);
  EXPECT_EQ(info["sex"], "female");
  EXPECT_EQ(info["fb"], "https://www.facebook.com/ann.lee");

  // The next save, by any module, keeps the Facebook name.
  a.app->g().existData.isSoundOn = !a.app->g().existData.isSoundOn;
  // The whole record is written, so a save made for the sound setting carries the new userName
  // along.
  a.app->saveRecord();
  EXPECT_EQ(savedFile(a)["userName"], "Ann Lee");
}

TEST(FacebookLogin, OnlyAProfileWithANameIsApplied) {
  onlinetest::RecordingHttp server([](const onlinetest::RecordingHttp::Request&) {
    return onlinetest::RecordingHttp::Reply{200, "ok"};
  });
  struct Case {
    const char* what;
    json profile;
    // An empty optional stands for a profile that is refused as a whole: even a usable gender or
    // link in it must then cause no request.
    std::optional<std::string> name;  // what myRealName becomes
    std::vector<std::string> sent;    // game-server requests, sorted
  };
  const std::vector<Case> cases = {
      {"all three",
       {{"name", "Bo"}, {"gender", "male"}, {"link", "https://fb.example/bo"}},
       "Bo",
       {"/api/sex.php?device_id=D&chat_type=facebooke&chat_account=https%3A%2F%2Ffb.example%2Fbo",
        "/api/sex.php?device_id=D&sex=male"}},
      {"nested members",
       {{"data", {{"profile", {{"name", "Deep"}, {"gender", "female"}}}}}},
       "Deep",
       {"/api/sex.php?device_id=D&sex=female"}},
      {"a top-level name before a nested one", {{"hometown", {{"name", "Paris"}}}, {"name", "Cy"}}, "Cy", {}},
      {"no name", {{"gender", "male"}, {"link", "https://fb.example/x"}}, std::nullopt, {}},
      {"a name that is no text", {{"name", 5}, {"gender", "male"}}, std::nullopt, {}},
      {"an empty name", {{"name", ""}, {"gender", "male"}}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppUnderTest a(settingsFor(server.url()));
    // A fixed device id lets the expected targets be written out as exact text.
    a.app->g().myDeviceID = "D";
    ASSERT_TRUE(a.settle());
    const std::string fileBefore = engine::platform::readFile(a.docs() / "savedData.json").value_or("");
    const auto userNameBefore = a.app->g().existData.userName;
    // All cases share one server, and each app sends requests of its own at the start, so only
    // those after this count belong to the login.
    const std::size_t requestsBefore = server.requests().size();
    a.online->social().facebook().setAccount(c.profile);
    a.online->social().fbLogin();
    // A refused profile leaves no sign to wait for, so each case runs the same three frames and
    // then settles.
    a.run("frames 3");
    ASSERT_TRUE(a.settle());
    std::vector<std::string> sent;
    const auto all = server.requests();
    for (std::size_t i = requestsBefore; i < all.size(); ++i) sent.push_back(all[i].target);
    std::sort(sent.begin(), sent.end());  // the two requests run side by side
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(a.app->g().existData.myRealName, c.name);
    if (c.name) {
      EXPECT_EQ(a.app->g().existData.userName, c.name);
    } else {
      EXPECT_EQ(a.app->g().existData.userName, userNameBefore);
      // The file is compared as whole text, so a change to any other member would show up too.
      EXPECT_EQ(engine::platform::readFile(a.docs() / "savedData.json").value_or(""), fileBefore);
    }
  }
}

TEST(FacebookLogin, AFailedLoginOrAMissingAppIdChangesNothing) {
  onlinetest::RecordingHttp server([](const onlinetest::RecordingHttp::Request&) {
    return onlinetest::RecordingHttp::Reply{200, "ok"};
  });
  {
    // This device has no Facebook: the login fails, no profile is asked for.
    AppUnderTest a(settingsFor(server.url()));
    ASSERT_TRUE(a.settle());
    const std::size_t before = server.requests().size();
    a.calls();
    // No account was set, so the login is tried and recorded but fails, and the profile request
    // that would follow it is never made.
    a.online->social().fbLogin();
    a.run("frames 3");
    const json calls = a.calls();
    EXPECT_EQ(callsOf(calls, "facebook", "login").size(), 1u);
    EXPECT_TRUE(callsOf(calls, "facebook", "request").empty());
    EXPECT_FALSE(a.app->g().existData.myRealName.has_value());
    EXPECT_EQ(server.requests().size(), before);
  }
  {
    // An account is set this time, so the login could succeed; the empty app id alone must stop
    // it, before the adapter is even called.
    AppUnderTest a(settingsFor(server.url(), ""));
    ASSERT_TRUE(a.settle());
    a.online->social().facebook().setAccount({{"name", "Never"}});
    a.calls();
    a.online->social().fbLogin();
    a.run("frames 3");
    EXPECT_TRUE(a.logged("Error: You must set facebook app ID"));
    EXPECT_TRUE(callsOf(a.calls(), "facebook", "login").empty());
    EXPECT_FALSE(a.app->g().existData.myRealName.has_value());
  }
}
