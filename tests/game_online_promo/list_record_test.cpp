// The promotion list arriving does not take the player's record back to
// what the file holds: a win counted while the save failed (or a file
// changed behind the app's back) stays in memory, only the promotion members
// are set from the list, and the next save writes it all.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/net/codec.h"
#include "engine/platform/files.h"
#include "game/online/promo/app_wall.h"
#include "support.h"

using namespace game::online;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const std::string kPng =
    engine::platform::readFile(fs::path(POOL_SOURCE_DIR) / "server/data/wall/wall1.png").value_or("");

}  // namespace

TEST(PromotionList, TheRecordInMemorySurvivesTheListAndReachesTheFileAtTheNextSave) {
  ASSERT_GT(kPng.size(), 64u);
  struct Case {
    const char* what;
    bool sameList;    // the list is the one already downloaded
    bool failedSave;  // else: the file was rewritten behind the app's back
  };
  const Case cases[] = {
      {"same list, the last save failed", true, true},
      {"changed list, the last save failed", false, true},
      {"same list, the file was rewritten with older values", true, false},
      {"changed list, the file was rewritten with older values", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    onlinetest::TempDir docs;
    std::string list;
    onlinetest::RecordingHttp wall([&](const onlinetest::RecordingHttp::Request& r) {
      if (r.target.rfind("/api/a.php", 0) == 0) return onlinetest::RecordingHttp::Reply{200, list};
      return onlinetest::RecordingHttp::Reply{200, kPng};
    });
    list = json::array({{{"img", wall.url() + "/1.png"}, {"url", "https://example.org/a"}, {"desc", "a"}},
                        {{"img", wall.url() + "/2.png"}, {"url", "https://example.org/b"}, {"desc", "showAds"}}})
               .dump();
    const std::string digest = engine::net::md5Hex(list);

    engine::Loop loop;
    engine::EventBus bus;
    engine::net::HttpClient http{&loop};
    game::Globals g;
    std::vector<std::string> log;
    auto logged = [&](const std::string& text) { return std::find(log.begin(), log.end(), text) != log.end(); };
    game::SavedDataStore store(docs.path(), game::defaultQuickMessages(),
                               [&](const std::string& l) { log.push_back(l); });
    g.existData = game::newRecord(game::defaultQuickMessages());
    g.existData.contentMD5 = c.sameList ? digest : std::string("an older list");
    g.existData.totalWin = 2;
    ASSERT_TRUE(store.save(g.existData));

    // A win and a nickname that never reached the file.
    g.existData.totalWin = 3;
    g.existData.userName = "Ann";
    if (c.failedSave) {
      // The temporary file cannot be created, even as root.
      fs::create_directory(store.tempPath());
      ASSERT_FALSE(store.save(g.existData));
      fs::remove(store.tempPath());
    } else {
      game::SavedData older = g.existData;
      older.totalWin = 0;
      older.userName.reset();
      ASSERT_TRUE(store.save(older));
    }
    int completions = 0;
    bus.addListener(std::string(ICONS_DOWNLOAD_COMPLETE_EVENT), [&](const json&) { ++completions; });
    AppWall appWall(
        AppWallHost{http, bus, g, store, docs.path(), [&](const std::string& l) { log.push_back(l); }, nullptr});

    appWall.getDataFromServer(wall.url() + "/api/a.php?cid=1");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((http.pending() != 0 || completions == 0) && std::chrono::steady_clock::now() < deadline) {
      loop.runFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(completions, 1);
    ASSERT_EQ(http.pending(), 0u);

    EXPECT_EQ(g.existData.totalWin, 3);
    EXPECT_EQ(g.existData.userName, std::optional<std::string>("Ann"));
    EXPECT_EQ(g.existData.contentMD5, digest);
    if (c.sameList) {
      EXPECT_TRUE(logged("these data load before, load local data"));
      EXPECT_FALSE(logged("Icons update, reload them"));
      EXPECT_EQ(appWall.finishedDownloads(), 0) << "the same list costs no download";
      // The next save, by whichever module changes the record.
      ASSERT_TRUE(store.save(g.existData));
    } else {
      EXPECT_TRUE(logged("Icons update, reload them"));
      EXPECT_EQ(g.existData.apps, (std::vector<std::string>{"icon1.png", "icon2.png"}));
      EXPECT_EQ(g.existData.appUrl, (std::vector<std::string>{"https://example.org/a", "https://example.org/b"}));
      EXPECT_EQ(g.existData.appDesc, (std::vector<std::string>{"a", "showAds"}));
      EXPECT_TRUE(g.existData.isAdsActive);
    }
    // What the file holds now is the record in memory, whole.
    const game::SavedDataStore::LoadResult onDisk = store.load();
    ASSERT_EQ(onDisk.source, game::SavedDataStore::Source::File);
    EXPECT_EQ(onDisk.record, g.existData);
  }
}
