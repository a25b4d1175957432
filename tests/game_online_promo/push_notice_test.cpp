// Push notices through the platform's push adapter, in the app as main()
// wires it: the token reaches the real game server's "/api/push.php", a
// "message" notice shows its alert, "browser" and "market" notices open
// only web and store addresses, and before the device registration is
// answered "ok" nothing is heard.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "game_db.h"
#include "support.h"

using namespace promo_test;

namespace {

// The token the game server stored for a device, read from its database.
std::optional<std::string> storedToken(const fs::path& dataDir, const std::string& device) {
  // No row yet gives an empty optional, which lets a caller poll until the token arrives; a row
  // whose reg_id is NULL counts as stored, with empty text.
  const auto row = test_support::firstRow(dataDir, "SELECT reg_id FROM push_tokens WHERE device_id = ?1", {device});
  if (!row) return std::nullopt;
  return (*row)[0].value_or("");
}

json settingsFor(const std::string& gameUrl) {
  return {{"gameServerUrl", gameUrl}, {"appWallUrl", gameUrl}, {"relayPort", "1"}};
}

}  // namespace

TEST(PushAdapter, DeliversBetweenFramesInOrderAndDropsWhatNobodyHears) {
  // The adapter is tested without the app here: only the loop decides when an event reaches the
  // listener.
  engine::CallLog log;
  engine::Loop loop;
  engine::platform::Push push(log, loop);
  std::vector<json> heard;
  push.setListener([&](const json& e) { heard.push_back(e); });
  push.deliverRegistration("t1");
  push.deliverNotice("News", {{"type", "message"}, {"content", "c"}});
  push.deliverNotice("Bare");
  EXPECT_TRUE(heard.empty()) << "events come from the loop, not inside the call";
  loop.runFrame();
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0], (json{{"name", "notification"}, {"type", "remoteRegistration"}, {"token", "t1"}}));
  EXPECT_EQ(heard[1]["type"], "remote");
  EXPECT_EQ(heard[1]["alert"], "News");
  EXPECT_EQ(heard[1]["custom"]["content"], "c");
  // A notice delivered without a custom part has no such key at all, so a listener has to check
  // for it before reading it.
  EXPECT_FALSE(heard[2].contains("custom"));

  // The frame runs while no listener is set, which uses the event up. Setting a listener again and
  // running another frame must therefore leave the count at the 3 heard before.
  push.setListener(nullptr);
  push.deliverNotice("lost");
  loop.runFrame();
  push.setListener([&](const json& e) { heard.push_back(e); });
  loop.runFrame();
  EXPECT_EQ(heard.size(), 3u) << "an event nobody heard is not kept for a later listener";
}

TEST(PushNotices, TokenReachesTheGameServerAndNoticesShowOrOpenOnlyWebAndStorePages) {
  onlinetest::RealServers servers;
  AppUnderTest a(settingsFor(servers.gameUrl()));
  // notice() stays null until the registration is answered "ok". Without this wait the token below
  // could be delivered while nobody listens, and it would be lost.
  ASSERT_TRUE(a.runUntil([&] { return a.online->notice() != nullptr; })) << "registration answered ok";
  const std::string device = a.app->g().myDeviceID;
  ASSERT_FALSE(device.empty());

  // The token holds a space, a slash, "&", "=" and a two-byte UTF-8 letter. Sent unescaped as a
  // form or query value it would end at "&", as "tok en/1", so reading it back whole shows that it
  // was encoded.
  a.online->push().deliverRegistration("tok en/1&x=\xC3\xA9");
  std::optional<std::string> stored;
  // The assignment inside the condition asks the database again on each pass and leaves the last
  // answer in stored for the checks below.
  ASSERT_TRUE(a.runUntil([&] { return (stored = storedToken(servers.dataDir(), device)).has_value(); }));
  EXPECT_EQ(*stored, "tok en/1&x=\xC3\xA9");
  EXPECT_EQ(a.online->notice()->googleRegistrationId(), "tok en/1&x=\xC3\xA9");
  EXPECT_TRUE(a.logged("### --- Registration Event ---"));

  // Reading the calls also takes them off the record, so the next reading holds only what the
  // notice caused. The loop over the cases relies on this too, as it expects exactly one opened
  // address each time.
  a.calls();
  a.online->push().deliverNotice("Table news", {{"type", "message"}, {"content", "Nine-ball night at eight"}});
  a.run("frames 1");
  EXPECT_EQ(a.dump()["alert"],
            (json{{"title", "Table news"}, {"text", "Nine-ball night at eight"}, {"buttons", {"OK"}}}));
  // The alert has to be closed here, or the later checks that no alert is showing would find this
  // one.
  a.run("alert OK");
  EXPECT_TRUE(callsOf(a.calls(), "system", "openURL").empty());

  struct Case {
    const char* kind;
    const char* content;
    bool opens;
  };
  const Case cases[] = {
      {"market", "market://details?id=local.dev.pool", true},
      {"browser", "https://example.org/news?a=1", true},
      {"browser", "http://127.0.0.1:8080/app", true},
      {"market", "itms-apps://itunes.apple.com/app/id1", true},
      {"browser", "file:///etc/passwd", false},
      {"browser", "javascript:alert(1)", false},
      {"market", "/usr/bin/xterm", false},
      {"browser", "xdg-open https://example.org", false},
      {"browser", "sh -c 'touch /tmp/pwned'", false},
      {"market", "", false},
  };
  for (const Case& c : cases) {
    // The log is emptied so that a refusal found below belongs to this case.
    a.logLines.clear();
    a.online->push().deliverNotice("x", {{"type", c.kind}, {"content", c.content}});
    a.run("frames 1");
    const auto opened = callsOf(a.calls(), "system", "openURL");
    if (c.opens) {
      ASSERT_EQ(opened.size(), 1u) << c.content;
      EXPECT_EQ(opened[0]["url"], c.content);
      EXPECT_EQ(opened[0]["opened"], true) << c.content;
    } else {
      EXPECT_TRUE(opened.empty()) << c.content;
      EXPECT_TRUE(a.logged(std::string("refused to open \"") + c.content + "\"")) << c.content;
    }
    EXPECT_TRUE(a.dump()["alert"].is_null()) << c.content;
  }

  // No custom part, or a kind the game does not know: nothing at all.
  a.online->push().deliverNotice("Your friends invite you to play billiards game!");
  // The address would be fine for a "browser" notice, so it is the unknown kind alone that keeps
  // it from opening.
  a.online->push().deliverNotice("x", {{"type", "exec"}, {"content", "https://example.org"}});
  a.run("frames 1");
  EXPECT_TRUE(callsOf(a.calls(), "system", "openURL").empty());
  EXPECT_TRUE(a.dump()["alert"].is_null());
}

TEST(PushNotices, NothingIsHeardWhileTheDeviceIsNotRegistered) {
  onlinetest::RecordingHttp server([](const onlinetest::RecordingHttp::Request&) {
    return onlinetest::RecordingHttp::Reply{200, "busy"};
  });
  AppUnderTest a(settingsFor(server.url()));
  // The registration must have been sent and its "busy" answer handled before notice() is checked;
  // otherwise a null would only mean that the answer had not come yet.
  ASSERT_TRUE(a.runUntil([&] {
    for (const auto& r : server.requests())
      if (r.target.rfind("/api/reg.php", 0) == 0) return true;
    return false;
  }));
  ASSERT_TRUE(a.settle());
  a.run("frames 2");
  ASSERT_EQ(a.online->notice(), nullptr);

  a.online->push().deliverRegistration("early");
  a.online->push().deliverNotice("Early", {{"type", "message"}, {"content", "unheard"}});
  a.run("frames 2");
  ASSERT_TRUE(a.settle());
  EXPECT_TRUE(a.dump()["alert"].is_null());
  // This is checked after the app has settled, so a token sent late would be among the recorded
  // requests.
  for (const auto& r : server.requests()) EXPECT_EQ(r.target.find("/api/push.php"), std::string::npos) << r.target;
}
