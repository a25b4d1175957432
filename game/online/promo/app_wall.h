#pragma once
// The cross-promotion list (data side): fetched once per start from the
// app-wall server, kept in the saved record (contentMD5, apps, appUrl,
// appDesc, isAdsActive; the record in memory stays the player's, only these
// members are set from the list), its icons downloaded as "icon1.png", "icon2.png" ...
// into the documents directory. "iconsDownloadComplete" goes out on the
// event bus once two icons are in place (or at once when the list is the
// one already downloaded).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/event_bus.h"
#include "engine/net/http.h"
#include "engine/platform/services.h"
#include "game/shell/globals.h"
#include "game/shell/log.h"
#include "game/shell/saved_data.h"

namespace game::online {

inline constexpr std::string_view ICONS_DOWNLOAD_COMPLETE_EVENT = "iconsDownloadComplete";

struct AppWallHost {
  engine::net::HttpClient& http;
  engine::EventBus& events;
  Globals& g;  // existData is read and written whole
  SavedDataStore& store;
  std::filesystem::path documentsDir;
  LogFn log;
  // True when the file holds an image the app can show. Default: decodes it
  // with the engine's image decoder.
  std::function<bool(const std::filesystem::path&)> isImage;
  // Asked to keep each icon moved into place out of the device's cloud
  // backup (it comes back from the server at any time). Null: not asked.
  engine::platform::CloudBackup* backup = nullptr;
};

// The address of the list: appWallUrl + "/api/a.php?cid=" + appWallCode.
std::string appWallAddress(const Settings& settings);

// Decodes with the engine; false for anything that is not an image.
bool decodesAsImage(const std::filesystem::path& file);

class AppWall {
 public:
  struct Entry {
    std::string img, url, desc;
  };

  explicit AppWall(AppWallHost host);
  ~AppWall();
  AppWall(const AppWall&) = delete;
  AppWall& operator=(const AppWall&) = delete;

  // POST without a body.
  void getDataFromServer(const std::string& address);
  // Downloads every icon of the last list.
  void loadRemoteAppsImg();

  const std::vector<Entry>& entries() const { return entries_; }
  int finishedDownloads() const { return finished_; }

 private:
  void onList(const engine::net::HttpResponse& r);
  void save();

  AppWallHost host_;
  std::vector<Entry> entries_;
  int finished_ = 0;
  std::uint64_t generation_ = 0;  // downloads of an earlier list no longer count
  std::vector<engine::net::HttpClient::RequestId> downloads_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace game::online
