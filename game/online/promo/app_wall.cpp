/*
 * Fetches the promotion list, compares its MD5 with the one in the saved record, and downloads the
 * icons when it differs. getDataFromServer posts, onList checks and parses the answer, and
 * loadRemoteAppsImg queues one download per entry and writes the names, links and descriptions
 * into the record. The callbacks first check alive_, as an answer can come after the object is
 * gone; download callbacks also compare a generation number, so that a reload silences those of
 * the earlier round.
 */
#include "game/online/promo/app_wall.h"

#include <system_error>

#include "engine/net/codec.h"
#include "engine/platform/files.h"

namespace game::online {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Gives an empty string for a non-object, a missing key or a value that isn't a string, so a
// malformed entry still takes its place in the list and later icons keep their numbers.
std::string textOf(const json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string appWallAddress(const Settings& settings) {
  return settings.appWallUrl + "/api/a.php?" + engine::net::buildQuery({{"cid", settings.appWallCode}});
}

// Empty log and isImage get defaults here because the code below calls both unchecked; backup may
// stay null and is tested before use.
AppWall::AppWall(AppWallHost host) : host_(std::move(host)) {
  if (!host_.log) host_.log = consoleLog;
  if (!host_.isImage) host_.isImage = decodesAsImage;
}

// Cancels the downloads only; a pending list request is stopped by its weak_ptr, which expires
// when alive_ is destroyed.
AppWall::~AppWall() {
  for (auto id : downloads_) host_.http.cancel(id);
}

void AppWall::save() { host_.store.save(host_.g.existData); }

void AppWall::getDataFromServer(const std::string& address) {
  std::weak_ptr<int> alive = alive_;
  host_.http.post(address, std::string(), [this, alive](const engine::net::HttpResponse& r) {
    if (!alive.expired()) onList(r);
  });
}

void AppWall::onList(const engine::net::HttpResponse& r) {
  if (r.isError || r.status < 200 || r.status >= 300) {
    host_.log("Network error! " + (r.isError ? r.error : "HTTP " + std::to_string(r.status)));
    return;
  }
  const auto list = engine::net::decodeJson(r.body);
  if (!list || !list->is_array()) {
    // Treated as a failed request: the saved list, icons and adverts stay.
    host_.log("Network error! the promotion list is not a JSON array");
    return;
  }
  const std::string digest = engine::net::md5Hex(r.body);
  entries_.clear();
  for (const json& e : *list) entries_.push_back({textOf(e, "img"), textOf(e, "url"), textOf(e, "desc")});

  // The record in memory is not replaced by the file: it may hold changes a
  // failed save never wrote, and reading the file back would lose them.
  // Only the promotion members change here.
  const bool noFile = !engine::platform::fileExists(host_.store.filePath());
  // Both conditions are needed: without a record file on disk the list is handled as new, even if
  // the digest in memory matches.
  if (!noFile && host_.g.existData.contentMD5 == digest) {
    host_.log("these data load before, load local data");
    host_.events.dispatch(std::string(ICONS_DOWNLOAD_COMPLETE_EVENT));
    return;
  }
  if (!noFile) host_.log("Icons update, reload them");
  host_.g.existData.contentMD5 = digest;
  save();
  loadRemoteAppsImg();
}

void AppWall::loadRemoteAppsImg() {
  for (auto id : downloads_) host_.http.cancel(id);
  downloads_.clear();
  // With generation_ going from 1 to 2, a late callback that captured 1 returns at once and can't
  // raise the reset finished_.
  const std::uint64_t generation = ++generation_;
  finished_ = 0;
  std::vector<std::string> names, urls, descs;
  bool adsActive = false;
  std::weak_ptr<int> alive = alive_;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    const std::string name = "icon" + std::to_string(i + 1) + ".png";
    const fs::path target = host_.documentsDir / name;
    // The download lands beside the icon and replaces it only once it has
    // proved to be an image: a broken transfer never leaves a torn icon the
    // menu would take as present.
    const fs::path temp = host_.documentsDir / (name + ".download");
    engine::net::HttpRequest req;
    req.url = entry.img;
    const auto id = host_.http.download(
        req, temp, [this, alive, generation, name, target, temp](const engine::net::DownloadEvent& e) {
          if (alive.expired() || generation != generation_) return;
          if (e.phase == engine::net::DownloadEvent::Phase::Began) {
            host_.log("download " + name + " began" +
                      (e.bytesEstimated >= 0 ? ", " + std::to_string(e.bytesEstimated) + " bytes expected" : ""));
            return;
          }
          if (e.phase == engine::net::DownloadEvent::Phase::Progress) {
            host_.log("download " + name + ": " + std::to_string(e.bytesTransferred) + " bytes");
            return;
          }
          if (e.isError || e.status < 200 || e.status >= 300) {
            host_.log("Network error! " + name + ": " + (e.isError ? e.error : "HTTP " + std::to_string(e.status)));
            engine::platform::removeFile(temp);
            return;
          }
          if (!host_.isImage(temp)) {
            host_.log("download " + name + " is not an image; the old icon stays");
            engine::platform::removeFile(temp);
            return;
          }
          std::error_code ec;
          fs::rename(temp, target, ec);
          if (ec) {
            host_.log("download " + name + ": cannot move into place: " + ec.message());
            engine::platform::removeFile(temp);
            return;
          }
          host_.log("download " + name + " ended, " + std::to_string(e.bytesTransferred) + " bytes");
          if (host_.backup != nullptr) {
            if (const auto answer = host_.backup->excludeFromBackup(target); !answer)
              host_.log("download " + name + ": not kept out of the cloud backup: " + answer.reason);
          }
          // Reached only by icons moved into place, as each failure returns earlier. The test is
          // for exactly 2, so a third icon raises the count to 3 without a second event.
          if (++finished_ == 2) host_.events.dispatch(std::string(ICONS_DOWNLOAD_COMPLETE_EVENT));
        });
    downloads_.push_back(id);
    names.push_back(name);
    urls.push_back(entry.url);
    descs.push_back(entry.desc);
    if (entry.desc == "showAds") adsActive = true;
  }
  // Runs once the requests are queued, without waiting for them to end. Index i of apps, appUrl
  // and appDesc belongs to the same entry: index 0 holds icon1.png and its link.
  host_.g.existData.isAdsActive = adsActive;
  host_.g.existData.apps = names;
  host_.g.existData.appUrl = urls;
  host_.g.existData.appDesc = descs;
  save();
}

}  // namespace game::online
