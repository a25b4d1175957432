#pragma once
// The running app: the engine, the one globals object, the platform services
// and the shared effects, set up by start() in a fixed order that ends in
// "menuScene". Scenes get the App and reach everything through it.
//
// Start-up order:
//   (settings and the content area come first: everything below reads them)
//    1 remote-debugger client (one log line when none answers)
//    2 status bar hidden, background black
//    3 analytics started with the analyticsKey setting
//    4 set-up: globals, back-key handler, ads (init + one full-screen ad
//      preloaded), shop table, asset catalogue, explosion emitter
//    5 fonts: the custom font family and the system fonts registered
//    6 reminder notification: cancel all, schedule one 86000 s ahead
//    7 saved record loaded (or created and saved)
//    8 music channel reserved; menu music when the record's sound is on
//    9 connectivity probe (blocking, at most 3 s); the alert when it fails
//   10 promotion list request (hook for the promotion wall module)
//   11 one full-screen ad
//   12 idle timer off
//   13 device registration (hook for the online client module)
//   14 "IMG/bottomBkg.jpg" under the scene layer
//   15 gotoScene("menuScene")
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/net/http.h"
#include "engine/platform/files.h"
#include "engine/platform/services.h"
#include "engine/platform/system.h"
#include "engine/ui/alerts.h"
#include "engine/ui/text_field.h"
#include "game/shell/asset_catalogue.h"
#include "game/shell/effects.h"
#include "game/shell/globals.h"
#include "game/shell/log.h"
#include "game/shell/saved_data.h"

namespace engine {
class Engine;
class Image;
}  // namespace engine

namespace game {

// A start-up problem a programmer or packager must fix (bad option, missing
// resource); the message names the culprit.
struct StartupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct AppOptions {
  // Documents directory; empty: --data-dir, else the XDG data directory.
  std::filesystem::path dataDir;
  // Settings file given with --config; empty: the launch option, if any.
  std::optional<std::filesystem::path> configFile;
  // The repository's defaults; empty: the bundled file (or the installed one).
  std::filesystem::path defaultSettingsFile;
  // Development log lines; empty: standard error (standard output carries
  // the automation's dump lines).
  LogFn log;
  // The development simulator skips the connectivity probe.
  bool simulator = false;
};

// The connectivity probe: one blocking GET that gives up after timeoutMs
// (capped at 3000). True when a response body came back.
bool ping(const std::string& url, long timeoutMs);

class App {
 public:
  App(engine::Engine& engine, AppOptions options = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The start-up sequence above. Throws StartupError (or engine::AssetError
  // for a missing resource) naming the culprit.
  void start();
  bool started() const { return started_; }

  engine::Engine& engine() { return engine_; }
  Globals& g() { return g_; }
  const AssetCatalogue& catalogue() const { return *g_.catalogue; }
  SavedDataStore& store() { return *store_; }
  // Saves the record as it stands in g().existData.
  SaveResult saveRecord();

  // Platform services.
  const engine::platform::Paths& paths() const { return *paths_; }
  const engine::platform::SystemInfo& systemInfo() const { return *systemInfo_; }
  engine::platform::System& system() { return system_; }
  engine::platform::Ads& ads() { return ads_; }
  engine::platform::Analytics& analytics() { return analytics_; }
  engine::platform::Notifications& notifications() { return *notifications_; }
  engine::platform::UrlOpener& urlOpener() { return *urlOpener_; }
  engine::platform::JsonStore& tableStore() { return *tableStore_; }
  engine::ui::Alerts& alerts() { return *alerts_; }
  engine::ui::Keyboard& keyboard() { return keyboard_; }
  engine::net::HttpClient& http() { return http_; }

  // Ads through the ad-network wrapper: shows the loaded full-screen ad and
  // loads the next at once; the banner sits at the left edge, 40 units above
  // the screen's bottom.
  void showFullscreenAd();
  void showBannerAd(const std::string& where);
  void removeBannerAd();

  // Effects on the layer above every scene.
  ExplosionEmitter& explosionEmitter() { return *explosion_; }
  void explosionEffect(double x, double y) { explosion_->explosionEffect(x, y); }
  engine::Sprite* showFlashEffect(double x, double y);
  engine::Group& effectsLayer() { return *effectsLayer_; }
  void removeAll(engine::Group& group);

  // Sound effects on any free channel (never the music channel).
  int playSound(AssetCatalogue::SoundRef sound);
  // The same at a volume 0..1 for this one play (the channel's volume).
  int playSound(AssetCatalogue::SoundRef sound, double volume);
  // Plays the menu music on the music channel when the record's sound is on.
  void startMenuMusic();
  // When the record's sound is on: `delayMs` later, music channel at volume
  // 1 playing `music` looped with a 1000 ms fade-in.
  void playMusicLater(AssetCatalogue::SoundRef music, double delayMs);

  // isNetworkAvailable: canConnect from the probe, the alert when it fails.
  void isNetworkAvailable();

  // Filled by modules that do not exist yet; start-up calls them when set.
  std::function<void(App&)> registerDevice;        // step 13, the online client
  std::function<void(App&)> requestPromotionList;  // step 10, the promotion wall

  // Start-up's own report: settings problems, saved-data source and repairs,
  // applied --set values. Also in the automation dump as "startup".
  const nlohmann::json& startupReport() const { return report_; }

  void log(const std::string& line) const { log_(line); }

  // Wall-clock milliseconds of each start-up step, in order, for the start-up
  // benchmark. Kept out of the dump, which must not change from run to run.
  const std::vector<std::pair<std::string, double>>& startupTimings() const { return timings_; }

 private:
  void loadSettingsAndScreen();
  void setUp();
  void registerFonts();
  void scheduleReminder();
  void loadSavedData();
  void applyGlobalOverrides();
  void connectAutomation();

  engine::Engine& engine_;
  AppOptions options_;
  LogFn log_;
  Globals g_;
  nlohmann::json report_ = nlohmann::json::object();
  // --set values for members of the saved record (tablePhysics, botLevel).
  std::map<std::string, std::string> recordOverrides_;
  std::vector<std::pair<std::string, double>> timings_;
  bool started_ = false;

  std::unique_ptr<engine::platform::Paths> paths_;
  std::unique_ptr<engine::platform::SystemInfo> systemInfo_;
  engine::platform::System system_;
  engine::platform::Ads ads_;
  engine::platform::Analytics analytics_;
  engine::platform::RemoteDebugger debugger_;
  std::unique_ptr<engine::platform::Notifications> notifications_;
  std::unique_ptr<engine::platform::UrlOpener> urlOpener_;
  std::unique_ptr<engine::platform::JsonStore> tableStore_;
  engine::ui::Keyboard keyboard_;
  std::unique_ptr<engine::ui::Alerts> alerts_;
  engine::net::HttpClient http_;
  std::unique_ptr<SavedDataStore> store_;
  engine::Group* effectsLayer_ = nullptr;
  std::unique_ptr<ExplosionEmitter> explosion_;
  engine::Image* bottomBackground_ = nullptr;
  int keyListener_ = 0;
};

}  // namespace game
