// The promotion list: fetched from the real game server with its icons, the
// same list again costing no download, the advert switch, and icons that
// fail or are no images never counting or replacing a good one.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/net/codec.h"
#include "engine/platform/files.h"
#include "game/online/promo/app_wall.h"
#include "support.h"

using namespace game::online;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Lets the promotion list module download into a temporary documents directory and checks the
// icons, the saved record and the completion events it leaves behind. Device owns the directory,
// the loop, the HTTP client, the record and its store, and builds the module on top of them. A
// test asks for the list, runs settle() until the downloads are over and then compares files and
// record. Calling start() again replaces only the module, so record and files live on as they do
// between two starts of the app. The list comes either from the real game server or from a
// scripted one.
struct Device {
  onlinetest::TempDir docs;
  engine::Loop loop;
  engine::EventBus bus;
  engine::net::HttpClient http{&loop};
  game::Globals g;
  std::vector<std::string> log;
  std::unique_ptr<game::SavedDataStore> store;
  std::unique_ptr<AppWall> wall;
  int completions = 0;

  // Passing false leaves the record in memory only, as on the very first start, when nothing has
  // been written yet.
  explicit Device(bool withSavedFile = true) {
    store = std::make_unique<game::SavedDataStore>(docs.path(), game::defaultQuickMessages(),
                                                   [this](const std::string& l) { log.push_back(l); });
    g.existData = game::newRecord(game::defaultQuickMessages());
    if (withSavedFile) store->save(g.existData);
    // Registered once here and not in start(), so a restart does not make each event count twice.
    bus.addListener(std::string(ICONS_DOWNLOAD_COMPLETE_EVENT), [this](const json&) { ++completions; });
    start();
  }
  // A new start of the app: a fresh module, the record as saved.
  void start() {
    // The old module goes before the new one is built, so two of them never share the bus and the
    // store.
    wall.reset();
    AppWallHost host{http, bus, g, *store, docs.path(), [this](const std::string& l) { log.push_back(l); }, nullptr};
    wall = std::make_unique<AppWall>(std::move(host));
  }
  // The loop body comes first, so at least one frame runs even when nothing is pending yet. False
  // means requests were still open after 15 seconds.
  bool settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    do {
      loop.runFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (http.pending() != 0 && std::chrono::steady_clock::now() < deadline);
    return http.pending() == 0;
  }
  bool logged(const std::string& s) const { return std::find(log.begin(), log.end(), s) != log.end(); }
  json savedFile() const { return json::parse(*engine::platform::readFile(store->filePath())); }
};

// A missing file reads as empty text, which is why the first test insists that kPng is not empty
// before it relies on it.
std::string fileText(const fs::path& p) { return engine::platform::readFile(p).value_or(""); }

const std::string kPng = fileText(fs::path(POOL_SOURCE_DIR) / "server/data/wall/wall1.png");

}  // namespace

TEST(AppWall, ListAndIconsFromTheGameServerThenTheSameListCostsNoDownload) {
  ASSERT_FALSE(kPng.empty());
  onlinetest::RealServers servers;
  Device d;
  d.g.settings.appWallUrl = servers.gameUrl();
  d.g.settings.appWallCode = "100001";
  d.wall->getDataFromServer(appWallAddress(d.g.settings));
  ASSERT_TRUE(d.settle());
  EXPECT_TRUE(d.logged("Icons update, reload them"));
  EXPECT_EQ(d.completions, 1);
  ASSERT_EQ(d.wall->entries().size(), 3u);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(decodesAsImage(d.docs.path() / ("icon" + std::to_string(i) + ".png"))) << i;
  // The whole directory is compared, so a leftover partial download would show up here as an extra
  // name.
  EXPECT_EQ(engine::platform::listDir(d.docs.path()),
            (std::vector<std::string>{"icon1.png", "icon2.png", "icon3.png", "savedData.json", "savedData.json.bak"}));

  const json saved = d.savedFile();
  EXPECT_EQ(saved["apps"], (json{"icon1.png", "icon2.png", "icon3.png"}));
  EXPECT_EQ(saved["appUrl"], (json{"https://example.org/nine-ball-night", "https://example.org/snooker-sunday",
                                   "https://example.org/trick-shots"}));
  EXPECT_EQ(saved["appDesc"][0], "Nine Ball Night: a fast nine-ball table");
  EXPECT_EQ(saved["isAdsActive"], false);
  ASSERT_TRUE(saved["contentMD5"].is_string());
  // An MD5 digest written in hex has 32 digits. The next start compares digests to tell whether
  // the list has changed.
  EXPECT_EQ(saved["contentMD5"].get<std::string>().size(), 32u);

  // Next start, same answer: the event at once, no download.
  d.log.clear();
  d.completions = 0;
  // The write time is taken before the second start; if it is the same afterwards, the icon was
  // not written again.
  const auto before = fs::last_write_time(d.docs.path() / "icon1.png");
  d.start();
  d.wall->getDataFromServer(appWallAddress(d.g.settings));
  ASSERT_TRUE(d.settle());
  EXPECT_TRUE(d.logged("these data load before, load local data"));
  EXPECT_EQ(d.completions, 1);
  EXPECT_EQ(fs::last_write_time(d.docs.path() / "icon1.png"), before);
  EXPECT_EQ(d.g.existData.apps, (std::vector<std::string>{"icon1.png", "icon2.png", "icon3.png"}));
}

namespace {

// A wall server whose list and icons the test scripts.
struct ScriptedWall {
  std::string list;
  std::map<std::string, onlinetest::RecordingHttp::Reply> files;
  // The handler reads list and files on each request, so a test can change them between calls.
  // Both are declared before the server and therefore exist for as long as it can answer.
  onlinetest::RecordingHttp server{[this](const onlinetest::RecordingHttp::Request& r) {
    // Comparing only the start of the target lets the list be asked for with any query. Icons are
    // looked up by their full target.
    if (r.target.rfind("/api/a.php", 0) == 0) return onlinetest::RecordingHttp::Reply{200, list};
    const auto it = files.find(r.target);
    return it == files.end() ? onlinetest::RecordingHttp::Reply{404, "none"} : it->second;
  }};
  // The icon path must begin with "/", since it is appended directly to the server's address and
  // to the example link.
  std::string entry(const std::string& icon, const std::string& desc) const {
    return json{{"img", server.url() + icon}, {"url", "https://example.org" + icon}, {"desc", desc}}.dump();
  }
};

}  // namespace

TEST(AppWall, AdvertSwitchFollowsTheListAndBadIconsNeverCount) {
  ScriptedWall w;
  w.files["/good1.png"] = {200, kPng};
  w.files["/notimage.png"] = {200, "<html>Service unavailable</html>"};
  w.files["/good3.png"] = {200, kPng};
  Device d;
  // An icon from an earlier list that a failed download must leave alone.
  std::ofstream(d.docs.path() / "icon2.png", std::ios::binary) << kPng;

  // Four entries: a good icon, a page sent with status 200 that is no image, a good icon whose
  // description is the advert switch, and one answered with 404. Two of the four can finish.
  w.list = "[" + w.entry("/good1.png", "a") + "," + w.entry("/notimage.png", "b") + "," +
           w.entry("/good3.png", "showAds") + "," + w.entry("/missing.png", "d") + "]";
  d.wall->getDataFromServer(w.server.url() + "/api/a.php?cid=1");
  ASSERT_TRUE(d.settle());
  EXPECT_EQ(w.server.requests()[0].method, "POST");
  EXPECT_TRUE(d.g.existData.isAdsActive);  // the third entry, whose icon is never shown
  EXPECT_EQ(d.wall->finishedDownloads(), 2);
  EXPECT_EQ(d.completions, 1);  // at the second good icon, not at the broken one
  EXPECT_EQ(fileText(d.docs.path() / "icon2.png"), kPng);
  EXPECT_FALSE(fs::exists(d.docs.path() / "icon4.png"));
  for (const auto& name : engine::platform::listDir(d.docs.path()))
    EXPECT_EQ(name.find(".download"), std::string::npos) << name;
  EXPECT_EQ(d.savedFile()["isAdsActive"], true);
  // The record names all four entries of the list, although only two downloads succeeded.
  EXPECT_EQ(d.savedFile()["apps"].size(), 4u);

  // A changed list without "showAds" switches adverts off.
  w.list = "[" + w.entry("/good1.png", "a") + "," + w.entry("/good3.png", "b") + "]";
  d.completions = 0;
  d.start();
  d.wall->getDataFromServer(w.server.url() + "/api/a.php?cid=1");
  ASSERT_TRUE(d.settle());
  EXPECT_FALSE(d.g.existData.isAdsActive);
  EXPECT_EQ(d.savedFile()["isAdsActive"], false);
  EXPECT_EQ(d.completions, 1);
}

TEST(AppWall, AnswerThatIsNoListChangesNothing) {
  ScriptedWall w;
  Device d;
  // Values that a fresh record would not hold are saved first, so an answer that resets the record
  // or rewrites the file shows up.
  d.g.existData.isAdsActive = true;
  d.g.existData.contentMD5 = "keep";
  d.store->save(d.g.existData);
  const std::string before = fileText(d.store->filePath());
  // A single object instead of an array, text that is not JSON, and an empty body. Each must leave
  // file, advert switch and event count as they were.
  for (const char* answer : {"{\"img\":\"x\"}", "not json", ""}) {
    w.list = answer;
    d.wall->getDataFromServer(w.server.url() + "/api/a.php?cid=1");
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(fileText(d.store->filePath()), before) << answer;
    EXPECT_TRUE(d.g.existData.isAdsActive) << answer;
    EXPECT_EQ(d.completions, 0) << answer;
  }
}

TEST(AppWall, FirstStartWithoutASavedFileSavesTheDigestAndDownloads) {
  ScriptedWall w;
  w.files["/i.png"] = {200, kPng};
  // Both entries point to the same picture, yet each gets a file of its own, icon1.png and
  // icon2.png, and the completion event still comes once.
  w.list = "[" + w.entry("/i.png", "a") + "," + w.entry("/i.png", "b") + "]";
  Device d(false);
  ASSERT_FALSE(fs::exists(d.store->filePath()));
  d.wall->getDataFromServer(w.server.url() + "/api/a.php?cid=1");
  ASSERT_TRUE(d.settle());
  // The digest is taken over the list exactly as the server sent it, not over a parsed or
  // reformatted copy.
  EXPECT_EQ(d.savedFile()["contentMD5"], engine::net::md5Hex(w.list));
  EXPECT_EQ(d.completions, 1);
  EXPECT_TRUE(decodesAsImage(d.docs.path() / "icon2.png"));
}
