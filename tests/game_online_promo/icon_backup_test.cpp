// Downloaded icons come back from the server at any time, so each one moved
// into place is kept out of the device's cloud backup; one that never made it
// (not an image) is not asked about. A refusal is logged and the icon still
// counts.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "engine/platform/files.h"
#include "support.h"

using namespace promo_test;

namespace {

const std::string kPng =
    engine::platform::readFile(fs::path(POOL_SOURCE_DIR) / "server/data/wall/wall1.png").value_or("");

}  // namespace

TEST(IconBackup, EachIconMovedIntoPlaceIsKeptOutOfTheBackupAndARefusalIsLogged) {
  ASSERT_GT(kPng.size(), 64u);
  for (const bool accepting : {true, false}) {
    SCOPED_TRACE(accepting ? "the device accepts" : "the device refuses");
    std::string list;
    onlinetest::RecordingHttp server([&](const onlinetest::RecordingHttp::Request& r) {
      if (r.target.rfind("/api/a.php", 0) == 0) return onlinetest::RecordingHttp::Reply{200, list};
      if (r.target == "/broken.png") return onlinetest::RecordingHttp::Reply{200, "<html>not found</html>"};
      if (r.target.rfind("/icon", 0) == 0) return onlinetest::RecordingHttp::Reply{200, kPng};
      return onlinetest::RecordingHttp::Reply{200, "busy"};
    });
    list = json::array({{{"img", server.url() + "/icon-a.png"}, {"url", "https://example.org/a"}, {"desc", "a"}},
                        {{"img", server.url() + "/broken.png"}, {"url", "https://example.org/b"}, {"desc", "b"}},
                        {{"img", server.url() + "/icon-c.png"}, {"url", "https://example.org/c"}, {"desc", "c"}}})
               .dump();
    AppUnderTest a({{"gameServerUrl", server.url()}, {"appWallUrl", server.url()}, {"relayPort", "1"}});
    a.online->backup().setAccepting(accepting);
    ASSERT_TRUE(a.runUntil([&] {
      return a.online->appWall() != nullptr && a.logged("download icon3.png ended") &&
             a.logged("download icon2.png is not an image") && a.app->http().pending() == 0;
    }));

    const auto asked = callsOf(a.calls(), "backup", "excludeFromBackup");
    ASSERT_EQ(asked.size(), 2u);
    std::vector<std::string> paths;
    for (const json& call : asked) {
      paths.push_back(call["path"].get<std::string>());
      EXPECT_EQ(call["excluded"], accepting);
    }
    std::sort(paths.begin(), paths.end());  // downloads finish in any order
    EXPECT_EQ(paths, (std::vector<std::string>{(a.docs() / "icon1.png").string(), (a.docs() / "icon3.png").string()}));
    for (const char* icon : {"icon1.png", "icon3.png"}) {
      EXPECT_TRUE(fs::exists(a.docs() / icon)) << icon;
      EXPECT_EQ(a.logged(std::string("download ") + icon + ": not kept out of the cloud backup: the device refused"),
                !accepting)
          << icon;
    }
    EXPECT_EQ(a.online->appWall()->finishedDownloads(), 2) << "a refused exclusion still counts";
  }
}
