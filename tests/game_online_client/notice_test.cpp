// Push notices: a registration delivered through the platform's notification
// event reaches the real game server as a token report; notices show an
// alert or open an address, and nothing else.
#include <gtest/gtest.h>

#include "engine/platform/call_log.h"
#include "engine/platform/services.h"
#include "game/online/notice/notice.h"
#include "game_db.h"
#include "support.h"

using namespace game::online;
using nlohmann::json;

namespace {

// Feeds notification events to the notice module over the event bus and records what it does with
// them. Device supplies what the module needs: a frame loop, an HTTP client, the globals, a push
// service that logs its calls, and callbacks that collect log lines, alerts and opened addresses.
// A registration event leads to a token report over HTTP, so those tests run the loop with
// settle() and then look at the server. Plain notices are checked straight from the collected
// alerts and addresses. The module is declared last, so it is destroyed before everything it
// refers to.
struct Device {
  engine::Loop loop;
  engine::EventBus bus;
  engine::net::HttpClient http{&loop};
  engine::CallLog calls;
  engine::platform::Push push{calls};
  game::Globals g;
  std::vector<std::string> log;
  std::vector<json> alerts;
  std::vector<std::string> opened;
  std::unique_ptr<Notice> notice;

  explicit Device(const std::string& gameUrl) {
    // The settings are filled in before the module is built, because building it already asks the
    // push service to register with the sender id.
    g.settings.gameServerUrl = gameUrl;
    g.settings.pushAppName = "Ravelpot";
    g.settings.pushSenderId = "123456789012";
    g.myDeviceID = "push dev/1";
    // The host carries references to the members and callbacks that capture this, so a Device must
    // stay where it was built.
    NoticeHost host{bus,
                    http,
                    g,
                    [this](const std::string& l) { log.push_back(l); },
                    [this](const std::string& t, const std::string& x, const std::vector<std::string>& b) {
                      alerts.push_back({{"title", t}, {"text", x}, {"buttons", b}});
                    },
                    [this](const std::string& u) { opened.push_back(u); },
                    &push};
    notice = std::make_unique<Notice>(std::move(host));
  }
  void deliver(const json& event) { bus.dispatch(std::string(NOTIFICATION_EVENT), event); }
  // Runs frames until no request is pending and gives up after 10 seconds with false. The short
  // sleep leaves time for the server to answer, and one more frame follows the last answer.
  bool settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (http.pending() != 0 && std::chrono::steady_clock::now() < deadline) {
      loop.runFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    loop.runFrame();
    return http.pending() == 0;
  }
};

// The token the game server stored for a device, read from its database.
std::optional<std::pair<std::string, std::string>> storedToken(const std::filesystem::path& dataDir,
                                                               const std::string& device) {
  // No row gives nullopt, which the tests poll on; a row with a null column gives an empty string
  // for it instead.
  const auto row =
      test_support::firstRow(dataDir, "SELECT reg_id, app_name FROM push_tokens WHERE device_id = ?1", {device});
  if (!row) return std::nullopt;
  return std::make_pair((*row)[0].value_or(""), (*row)[1].value_or(""));
}

}  // namespace

TEST(Notice, RegistrationTokenReachesTheGameServer) {
  onlinetest::RealServers servers;
  Device d(servers.gameUrl());
  // Loading asked the push service to register the device.
  ASSERT_EQ(d.calls.peek().size(), 1u);
  EXPECT_EQ(d.calls.peek()[0]["service"], "push");
  EXPECT_EQ(d.calls.peek()[0]["args"]["options"]["senderId"], "123456789012");

  // The token holds a space, "/", "&", "=" and a UTF-8 letter, so it arrives whole only if it is
  // encoded in the request and decoded by the server.
  d.deliver({{"name", "notification"}, {"type", "remoteRegistration"}, {"token", "tok en/1&x=\xC3\xA9"}});
  ASSERT_TRUE(d.settle());
  EXPECT_EQ(d.notice->googleRegistrationId(), "tok en/1&x=\xC3\xA9");
  std::optional<std::pair<std::string, std::string>> stored;
  // The row is read from the database directly, apart from the HTTP answer, so it is polled for up
  // to 100 * 20 ms = 2 seconds.
  for (int i = 0; i < 100 && !stored; ++i) {
    stored = storedToken(servers.dataDir(), "push dev/1");
    if (!stored) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->first, "tok en/1&x=\xC3\xA9");
  EXPECT_EQ(stored->second, "Ravelpot");

  // A new token is reported again and replaces the old.
  d.deliver({{"type", "remoteRegistration"}, {"token", "second"}});
  ASSERT_TRUE(d.settle());
  for (int i = 0; i < 100 && stored->first != "second"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stored = storedToken(servers.dataDir(), "push dev/1");
  }
  EXPECT_EQ(stored->first, "second");
}

TEST(Notice, TokenReportRequestLine) {
  onlinetest::RecordingHttp server([](const onlinetest::RecordingHttp::Request&) {
    return onlinetest::RecordingHttp::Reply{200, "ok"};
  });
  Device d(server.url());
  d.deliver({{"type", "remoteRegistration"}, {"token", "a b"}});
  ASSERT_TRUE(d.settle());
  ASSERT_EQ(server.requests().size(), 1u);
  // The send_id key stays in the line with an empty value. The slash in the device id is encoded
  // too, as %2F.
  EXPECT_EQ(server.requests()[0].target,
            "/api/push.php?send_id=&reg_id=a%20b&device_id=push%20dev%2F1&app_name=Ravelpot");
}

TEST(Notice, NoticesShowAnAlertOrOpenAWebOrStorePage) {
  Device d("http://127.0.0.1:1");
  struct Case {
    const char* what;
    json event;
    std::vector<json> alerts;
    std::vector<std::string> opened;
  };
  // An alert takes its title from the notice and its text from the custom content. A market or
  // browser notice opens its content only when the address suits the kind, so a script address or
  // a file path opens nothing. A missing or misshapen custom part, a local reminder and an unknown
  // kind do nothing at all.
  const std::vector<Case> cases = {
      {"message",
       {{"type", "remote"}, {"alert", "News"}, {"custom", {{"type", "message"}, {"content", "Table open"}}}},
       {{{"title", "News"}, {"text", "Table open"}, {"buttons", {"OK"}}}},
       {}},
      {"market",
       {{"type", "remote"}, {"alert", "x"}, {"custom", {{"type", "market"}, {"content", "market://details?id=a"}}}},
       {},
       {"market://details?id=a"}},
      {"browser",
       {{"type", "remote"}, {"custom", {{"type", "browser"}, {"content", "https://example.org/p"}}}},
       {},
       {"https://example.org/p"}},
      {"browser with a script address",
       {{"type", "remote"}, {"custom", {{"type", "browser"}, {"content", "javascript:alert(1)"}}}},
       {},
       {}},
      {"market with a file path",
       {{"type", "remote"}, {"custom", {{"type", "market"}, {"content", "/bin/sh"}}}},
       {},
       {}},
      {"no custom part", {{"type", "remote"}, {"alert", "x"}}, {}, {}},
      {"the start-up reminder", {{"type", "local"}, {"alert", "Your friends"}, {"custom", {{"msg", "bar"}}}}, {}, {}},
      {"custom of the wrong type", {{"type", "remote"}, {"custom", "message"}}, {}, {}},
      {"unknown kind", {{"type", "remote"}, {"custom", {{"type", "shell"}, {"content", "rm"}}}}, {}, {}},
  };
  for (const Case& c : cases) {
    d.alerts.clear();
    d.opened.clear();
    d.deliver(c.event);
    // No frame is run after deliver(), so the notice has to be handled inside the dispatch itself.
    EXPECT_EQ(d.alerts, c.alerts) << c.what;
    EXPECT_EQ(d.opened, c.opened) << c.what;
  }
  // None of these notices may be reported to a server.
  EXPECT_EQ(d.http.pending(), 0u);
}
