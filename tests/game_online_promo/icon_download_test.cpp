// An icon download that breaks off half way: no torn "iconN.png" is left
// for the menu to take as present (an older good icon stays as it was), no
// temporary file is left behind, and it does not count towards
// "iconsDownloadComplete".
#include <gtest/gtest.h>

#include "engine/platform/files.h"
#include "game/online/promo/app_wall.h"
#include "support.h"

using namespace game::online;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A file that cannot be read gives empty text, the same as an empty file, so a comparison with
// this text alone does not prove that the file exists.
std::string fileText(const fs::path& p) { return engine::platform::readFile(p).value_or(""); }

const std::string kPng = fileText(fs::path(POOL_SOURCE_DIR) / "server/data/wall/wall1.png");
const std::string kOldPng = fileText(fs::path(POOL_SOURCE_DIR) / "server/data/wall/wall2.png");

}  // namespace

TEST(IconDownload, ATransferThatBreaksOffLeavesNoTornIconAndDoesNotCount) {
  // If the sample image could not be read, kPng would be empty and the icon2.png check below would
  // pass even with no icon there, so the test stops here first.
  ASSERT_GT(kPng.size(), 64u);
  for (const bool olderIcon : {false, true}) {
    SCOPED_TRACE(olderIcon ? "an older icon1.png in place" : "no icon yet");
    onlinetest::TempDir docs;
    // Sends the headers of the whole icon and half of it, then hangs up.
    onlinetest::ScriptedRelay broken;
    // The wall server captures the list by reference and it is filled in afterwards, because its
    // second entry needs the port the server got when it started.
    std::string list;
    onlinetest::RecordingHttp wall([&](const onlinetest::RecordingHttp::Request& r) {
      if (r.target.rfind("/api/a.php", 0) == 0) return onlinetest::RecordingHttp::Reply{200, list};
      return onlinetest::RecordingHttp::Reply{200, kPng};
    });
    // Entries become icons by position: the first, on the relay that hangs up, is icon1.png and
    // the second, on the working server, is icon2.png.
    list = json::array({{{"img", "http://127.0.0.1:" + std::to_string(broken.port()) + "/icon.png"},
                         {"url", "https://example.org/a"},
                         {"desc", "a"}},
                        {{"img", wall.url() + "/icon.png"}, {"url", "https://example.org/b"}, {"desc", "b"}}})
               .dump();
    // The older icon is a different image from the one being sent, so the check at the end can
    // tell an untouched file from a replaced one.
    if (olderIcon) std::ofstream(docs.path() / "icon1.png", std::ios::binary) << kOldPng;

    engine::Loop loop;
    engine::EventBus bus;
    engine::net::HttpClient http{&loop};
    game::Globals g;
    std::vector<std::string> log;
    game::SavedDataStore store(docs.path(), game::defaultQuickMessages(),
                               [&](const std::string& l) { log.push_back(l); });
    g.existData = game::newRecord(game::defaultQuickMessages());
    store.save(g.existData);
    int completions = 0;
    bus.addListener(std::string(ICONS_DOWNLOAD_COMPLETE_EVENT), [&](const json&) { ++completions; });
    AppWall appWall(
        AppWallHost{http, bus, g, store, docs.path(), [&](const std::string& l) { log.push_back(l); }, nullptr});

    appWall.getDataFromServer(wall.url() + "/api/a.php?cid=1");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool answered = false;
    // Both conditions must be met: the relay has given its half answer and no request is left. The
    // deadline only keeps a stuck transfer from hanging the test; the two asserts after the loop
    // report it.
    while ((http.pending() != 0 || !answered) && std::chrono::steady_clock::now() < deadline) {
      loop.runFrame();
      // The blank line that ends the request headers shows that the whole request has come in, so
      // the answer is not sent too early.
      if (!answered && broken.waitConnected(1) &&
          broken.received("\r\n\r\n", 1).find("\r\n\r\n") != std::string::npos) {
        // The length announced is that of the whole image while only half follows: for 1000 bytes,
        // 1000 are promised and 500 sent. Without a Content-Length the hang-up would be a valid
        // end of the body and the cut could not be noticed.
        broken.send("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(kPng.size()) +
                    "\r\n\r\n" + kPng.substr(0, kPng.size() / 2));
        // The pause gives the first half time to arrive, so that the transfer breaks inside the
        // body.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        broken.closeClient();
        answered = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    loop.runFrame();
    ASSERT_TRUE(answered);
    ASSERT_EQ(http.pending(), 0u);

    EXPECT_EQ(fileText(docs.path() / "icon2.png"), kPng);
    if (olderIcon)
      EXPECT_EQ(fileText(docs.path() / "icon1.png"), kOldPng);
    else
      EXPECT_FALSE(fs::exists(docs.path() / "icon1.png"));
    // This covers both icons: the finished download must not leave its temporary file behind any
    // more than the broken one.
    for (const auto& name : engine::platform::listDir(docs.path()))
      EXPECT_EQ(name.find(".download"), std::string::npos) << name;
    // One of two icons arrived, so the count is 1 and the completion event must not fire.
    EXPECT_EQ(appWall.finishedDownloads(), 1);
    EXPECT_EQ(completions, 0);
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& l) { return l.rfind("Network error! icon1.png", 0) == 0; }),
              log.end());
  }
}
