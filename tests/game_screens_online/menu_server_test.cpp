// The main menu's exchanges with the game server: the online count and the
// player's profile asked each time the menu is about to show, and their
// answers heard only while it is shown. Against the real game server on
// loopback, and against a recording stand-in where an answer must be one
// the real server never gives.
#include "menu_online_fixture.h"

#include <mutex>

#include "engine/display/group.h"
#include "engine/net/http.h"
#include "game/shell/constants.h"
#include "support.h"

namespace {

using namespace menu_online_test;

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A game server whose answers the test sets; 404 for what it does not know.
class FakeGameServer {
 public:
  FakeGameServer()
      : http_([this](const onlinetest::RecordingHttp::Request& r) {
          std::lock_guard<std::mutex> lock(m_);
          for (const auto& [path, reply] : answers_)
            if (startsWith(r.target, path + "?")) return reply;
          return onlinetest::RecordingHttp::Reply{404, "not found"};
        }) {}
  void answer(const std::string& path, int status, const std::string& body) {
    std::lock_guard<std::mutex> lock(m_);
    answers_[path] = {status, body};
  }
  std::string url() const { return http_.url(); }
  int requestsTo(const std::string& path) {
    int n = 0;
    for (const auto& r : http_.requests()) n += startsWith(r.target, path + "?") ? 1 : 0;
    return n;
  }

 private:
  std::mutex m_;
  std::map<std::string, onlinetest::RecordingHttp::Reply> answers_;
  onlinetest::RecordingHttp http_;
};

// Waits until `count` requests to `path` were made and every answer is in.
bool answered(Game& g, FakeGameServer& server, const std::string& path, int count) {
  return g.runUntil([&] { return server.requestsTo(path) >= count && g.app->http().pending() == 0; });
}

std::string httpGet(const std::string& url) {
  engine::net::HttpRequest r;
  r.url = url;
  r.timeoutMs = 5000;
  return engine::net::HttpClient::blockingRequest(r).body;
}

void toModeSceneAndBack(Game& g) {
  g.run("press offline");
  g.run("wait 600");
  ASSERT_EQ(g.engine.scenes().currentSceneName(), "modeScene");
  g.run("press back");
  g.run("wait 600");
  ASSERT_EQ(g.engine.scenes().currentSceneName(), "menuScene");
}

TEST(MenuServer, TheCountAndTheProfileComeFromTheRealServerEachTimeTheMenuShows) {
  onlinetest::RealServers servers;
  // Other devices seen by the server, so the count is not the app's alone.
  for (const char* id : {"other-1", "other-2", "other-3"})
    ASSERT_EQ(httpGet(servers.gameUrl() + "/api/reg.php?device_id=" + std::string(id) + "&plat=android"), "ok");
  Game g({.gameServerUrl = servers.gameUrl()});
  const std::string device = g.app->g().myDeviceID;
  ASSERT_TRUE(g.runUntil([&] { return g.state()["onlineLabel"] != "ONLINE PLAYERS: 8"; }));
  const std::string count = httpGet(servers.gameUrl() + "/api/online_num.php?device_id=" + device);
  EXPECT_EQ(g.state()["onlineLabel"], "ONLINE PLAYERS: " + count);
  EXPECT_NE(count, "1");

  // The server learns this device's name; the next entry of the menu asks
  // again and the popup signs in under it. The name is not saved.
  ASSERT_EQ(httpGet(servers.gameUrl() + "/api/account.php?device_id=" + device + "&uid=Zed"), "ok");
  EXPECT_FALSE(g.app->g().existData.userName.has_value());
  toModeSceneAndBack(g);
  ASSERT_TRUE(g.runUntil([&] { return g.app->g().existData.userName == std::optional<std::string>("Zed"); }));
  EXPECT_EQ(g.app->g().myInfo["uid"], "Zed");
  g.run("press online");
  g.run("wait 400");
  EXPECT_EQ(g.state()["loginPopup"]["guestLabel"], "Sign in as Zed");
  EXPECT_EQ(test_support::readText(g.dir.path / "data" / "savedData.json").find("Zed"), std::string::npos);
}

struct CountCase {
  const char* name;
  int status;
  const char* body;
  const char* label;
};

class MenuCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(MenuCount, LabelShowsTheAnswerAsANumber) {
  const CountCase c = GetParam();
  FakeGameServer server;
  server.answer("/api/online_num.php", c.status, c.body);
  Game g({.gameServerUrl = server.url()});
  ASSERT_TRUE(answered(g, server, "/api/online_num.php", 1));
  g.run("frames 1");
  EXPECT_EQ(g.state()["onlineLabel"], c.label);
}

INSTANTIATE_TEST_SUITE_P(Answers, MenuCount,
                         ::testing::Values(CountCase{"Twelve", 200, "12", "ONLINE PLAYERS: 12"},
                                           CountCase{"NotANumber", 200, "lots", "ONLINE PLAYERS: 0"},
                                           CountCase{"Empty", 200, "", "ONLINE PLAYERS: 0"},
                                           CountCase{"FailedRequestKeepsTheText", 500, "12", "ONLINE PLAYERS: 8"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Any object under `o` with this id.
engine::DisplayObject* byId(engine::DisplayObject& o, const std::string& id) {
  if (o.id == id) return &o;
  if (!o.isGroup()) return nullptr;
  auto& grp = static_cast<engine::Group&>(o);
  for (int i = 0; i < grp.numChildren(); ++i)
    if (auto* hit = byId(*grp.child(i), id)) return hit;
  return nullptr;
}

// A busy server's count must not run off the online button.
TEST(MenuServer, ALongCountStaysOnTheOnlineButton) {
  for (const char* count : {"12", "123456"}) {
    SCOPED_TRACE(count);
    FakeGameServer server;
    server.answer("/api/online_num.php", 200, count);
    Game g({.gameServerUrl = server.url()});
    ASSERT_TRUE(answered(g, server, "/api/online_num.php", 1));
    g.run("frames 1");
    ASSERT_EQ(g.state()["onlineLabel"], std::string("ONLINE PLAYERS: ") + count);
    auto* button = byId(g.engine.stage().root(), "online");
    auto* label = byId(g.engine.stage().root(), "onlineLabel");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(label, nullptr);
    const auto b = button->contentBounds(), t = label->contentBounds();
    EXPECT_GE(t.x, b.x);
    EXPECT_LE(t.x + t.width, b.x + b.width);
    EXPECT_GT(t.width, b.width / 2) << "still readable";
  }
}

TEST(MenuServer, AnswersAreHeardOnlyWhileTheMenuIsShownAndAskedAgainOnReturn) {
  FakeGameServer server;
  server.answer("/api/online_num.php", 200, "12");
  Game g({.gameServerUrl = server.url()});
  ASSERT_TRUE(answered(g, server, "/api/online_num.php", 1));
  EXPECT_EQ(server.requestsTo("/api/get_info.php"), 1);

  g.run("press offline");
  g.run("wait 600");
  ASSERT_EQ(g.engine.scenes().currentSceneName(), "modeScene");
  g.engine.events().dispatch("clientEvent", {{"type", game::CLIENT_GET_ONLINE_PLAYER_NUM}, {"num", 99}});
  g.engine.events().dispatch("clientEvent", {{"type", game::CLIENT_MY_INFO_RECEIVED}, {"info", {{"uid", "Away"}}}});
  EXPECT_FALSE(g.app->g().existData.userName.has_value());

  server.answer("/api/online_num.php", 200, "13");
  g.run("press back");
  g.run("wait 600");
  ASSERT_TRUE(answered(g, server, "/api/online_num.php", 2));
  g.run("frames 1");
  EXPECT_EQ(g.state()["onlineLabel"], "ONLINE PLAYERS: 13");
  EXPECT_EQ(server.requestsTo("/api/get_info.php"), 2);
}

struct ProfileCase {
  const char* name;
  const char* record;
  const char* info;
  std::optional<std::string> userName;
  const char* guestLabel;
};

class MenuProfile : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(MenuProfile, TheServersRecordBecomesMyInfoAndItsUidTheName) {
  const ProfileCase c = GetParam();
  FakeGameServer server;
  server.answer("/api/get_info.php", 200, c.info);
  Game g({.record = c.record, .gameServerUrl = server.url()});
  ASSERT_TRUE(answered(g, server, "/api/get_info.php", 1));
  g.run("frames 1");
  EXPECT_EQ(g.app->g().myInfo, json::parse(c.info));
  EXPECT_EQ(g.app->g().existData.userName, c.userName);
  g.run("press online");
  g.run("wait 400");
  EXPECT_EQ(g.state()["loginPopup"]["guestLabel"], c.guestLabel);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MenuProfile,
    ::testing::Values(
        ProfileCase{"KnownDevice", "", R"({"uid": "Bob", "sex": "male", "fb": "page", "winsLoses": "2/1"})", "Bob",
                    "Sign in as Bob"},
        ProfileCase{"NewNameFromTheServer", R"({"userName": "Ann"})", R"({"uid": "Ann2"})", "Ann2", "Sign in as Ann2"},
        // The server holds no name for this device: the local one stays.
        ProfileCase{"NoNameOnTheServer", R"({"userName": "Ann"})", R"({"uid": null, "sex": null})", "Ann",
                    "Sign in as Ann"},
        ProfileCase{"NoNameAnywhere", "", R"({"sex": "male"})", std::nullopt, "Register"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
