/*
 * Builds the running game on top of an engine: start() runs the launch steps in sequence, and the
 * other public methods serve the scenes with sound, ads, effects and saving. Most steps meet in
 * g_: the settings and content area are stored there first, then the globals and the asset
 * catalogue, then the saved record, and later steps read what earlier ones wrote. The constructor
 * makes only what needs no settings, so objects such as alerts_, store_ and effectsLayer_ stay
 * null until their step has run. Along the way report_ collects findings for the "startup" dump.
 */
#include "game/shell/app.h"
#include "game/shell/screen_fill.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "engine/backend/engine.h"
#include "engine/display/image.h"
#include "engine/ui/automation.h"
#include "game/shell/app_hooks.h"
#include "game/shell/constants.h"
#include "game/shell/fonts.h"

namespace game {

namespace {

// The probe blocks start-up: never longer than this, whatever the settings say.
constexpr long kMaxProbeMs = 3000;

void stderrLog(const std::string& line) { std::cerr << line << "\n"; }

}  // namespace

bool ping(const std::string& url, long timeoutMs) {
  engine::net::HttpRequest req;
  req.url = url;
  // Keeps the wait between 1 and 3000 ms: a setting of 10000 becomes 3000, and 0 or a negative
  // number becomes 1.
  req.timeoutMs = std::clamp(timeoutMs, 1L, kMaxProbeMs);
  const engine::net::HttpResponse r = engine::net::HttpClient::blockingRequest(req);
  // An answer with an empty body counts as no connection.
  return !r.isError && !r.body.empty();
}

// log_ reads the member options_, because the parameter has been moved from by then; options_ must
// therefore stay declared before log_.
App::App(engine::Engine& engine, AppOptions options)
    : engine_(engine),
      options_(std::move(options)),
      log_(options_.log ? options_.log : LogFn(stderrLog)),
      system_(engine.callLog()),
      ads_(engine.callLog()),
      analytics_(engine.callLog()),
      debugger_(engine.callLog()),
      http_(&engine.loop()) {
  notifications_ = std::make_unique<engine::platform::Notifications>(engine.callLog(), engine.loop());
  engine::platform::UrlOpenerOptions uo;
  uo.launch = !engine.backend().isHeadless();
  urlOpener_ = std::make_unique<engine::platform::UrlOpener>(engine.callLog(), uo);
  system_.setQuitHandler([this] { engine_.quit(); });
}

// The engine outlives the App, so callbacks that capture this or work on alerts_ and keyboard_ are
// taken out of it here. A start() that threw early leaves alerts_ and explosion_ null and
// keyListener_ at 0, hence the checks.
App::~App() {
  auto& hooks = engine_.automation();
  hooks.removeDumpSource("savedData");
  hooks.removeDumpSource("startup");
  if (alerts_) {
    hooks.openAlert = nullptr;
    hooks.pressAlertButton = nullptr;
    hooks.typeText = nullptr;
  }
  if (keyListener_ != 0) engine_.events().removeListener(keyListener_);
  if (explosion_) explosion_->active = false;
}

// Dereferences store_, which exists only once loadSavedData() has run.
SaveResult App::saveRecord() { return store_->save(g_.existData); }

void App::start() {
  // started_ is set on the last line of this method, so started() stays false while the steps run
  // and after a step that threw.
  if (started_) throw StartupError("start-up already ran");
  auto last = std::chrono::steady_clock::now();
  // Books the time since the previous mark, so a label has to cover all the steps run in between.
  auto mark = [&](const char* step) {
    const auto now = std::chrono::steady_clock::now();
    timings_.emplace_back(step, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  };
  loadSettingsAndScreen();
  // Needs the content size stored just before, and must precede the connectivity probe, whose
  // failure opens an alert through alerts_.
  connectAutomation();
  mark("settings, screen, device id");

  // 1. Development debugger: nothing answers here, which is worth one line.
  if (!debugger_.start()) log_("debugger: no debugger at " + g_.settings.debuggerAddress + ", going on without");

  // 2.
  system_.setStatusBarVisible(false);
  engine_.stage().setBackground(engine::Color{0, 0, 0, 1});

  // 3.
  analytics_.init(g_.settings.analyticsKey);
  mark("debugger, status bar, analytics");

  // 4. constants, common (the burst emitter), then the set-up module.
  setUp();
  mark("set-up and asset catalogue");

  // 5.
  registerFonts();
  mark("fonts");

  // 6.
  scheduleReminder();
  mark("reminder");

  // 7.
  loadSavedData();
  mark("saved record");

  // 8. Music owns channel 1 for the whole run, sound on or off.
  engine_.audio().reserveChannels(MUSIC_CHANNEL);
  // Needs the catalogue from setUp() and the sound choice from the saved record, so it cannot move
  // above either.
  startMenuMusic();
  mark("music");

  // 9. The alert, if shown, does not hold up what follows.
  isNetworkAvailable();
  mark("connectivity probe");

  // 10.
  if (requestPromotionList) requestPromotionList(*this);

  // 11. Shown whatever isAdsActive says.
  showFullscreenAd();

  // 12.
  system_.setIdleTimer(false);

  // 13. The online client module fills this hook.
  if (registerDevice) registerDevice(*this);
  mark("promotion list, ad, idle timer, registration");

  // 14. Shows wherever a scene leaves the screen uncovered.
  // It covers the letterbox bands too, which would show black otherwise.
  auto bottom = std::make_unique<engine::Image>(engine_.assets().image("IMG/bottomBkg.jpg"));
  coverScreen(*bottom, engine_.stage());
  // The root group takes ownership and bottomBackground_ is a plain pointer into it. Index 0 puts
  // the image under everything already there; the scene, effects and alert layers keep their order
  // among themselves.
  bottomBackground_ = static_cast<engine::Image*>(engine_.stage().root().insertAt(0, std::move(bottom)));

  // 15.
  engine_.scenes().gotoScene("menuScene");
  mark("bottom background, menuScene");
  started_ = true;
}

// Finds the directories, merges the settings and fixes the content area, in that order, because
// the user's settings file is looked up in the documents directory.
void App::loadSettingsAndScreen() {
  const auto& launch = engine_.config().launch;
  // First match wins: the option given in code, then the launch option, then the platform's
  // documents directory.
  std::filesystem::path dataDir = options_.dataDir;
  if (dataDir.empty())
    dataDir = launch.dataDir.empty() ? engine::platform::defaultDocumentsDir() : std::filesystem::path(launch.dataDir);
  paths_ = std::make_unique<engine::platform::Paths>(dataDir, engine_.assets().resourceDir());

  std::filesystem::path defaults = options_.defaultSettingsFile;
  if (defaults.empty()) {
    // The defaults come from the tree the resources come from: an installed
    // game carries them beside its assets (share/pool/config), the source
    // tree in config/.
    const auto beside = engine_.assets().resourceDir().parent_path() / "config" / "settings.json";
    defaults = std::filesystem::exists(beside) ? beside : bundledDefaultSettingsFile();
  }
  report_["resourceDir"] = engine_.assets().resourceDir().string();
  report_["defaultSettingsFile"] = defaults.string();
  if (!std::filesystem::exists(defaults)) throw StartupError("default settings file missing: " + defaults.string());
  // The option given in code beats the launch option. A file named explicitly must exist, so a
  // mistyped path stops start-up instead of being ignored.
  std::optional<std::filesystem::path> config = options_.configFile;
  if (!config && !launch.config.empty()) config = launch.config;
  if (config && !std::filesystem::exists(*config)) throw StartupError("--config: no such file: " + config->string());

  const SettingsLoad loaded = loadSettings(defaults, userSettingsFile(paths_->documents()), config);
  report_["settingsProblems"] = loaded.problems;
  // Problems inside the settings files are logged and reported, but do not stop start-up.
  for (const auto& p : loaded.problems) log_("settings: " + p);
  g_.settings = loaded.settings;

  // The engine sized its stage by the same rule; both must agree, or every
  // layout would be off.
  const engine::Stage& stage = engine_.stage();
  const ContentArea area = chooseContentArea({stage.pixelWidth(), stage.pixelHeight(), engine_.config().model});
  // The stage's size is cut to whole units before comparing, so a fraction alone is no mismatch.
  if (area.width != static_cast<int>(stage.width()) || area.height != static_cast<int>(stage.height()))
    throw StartupError("content area " + std::to_string(area.width) + "x" + std::to_string(area.height) +
                       " differs from the stage's " + std::to_string(static_cast<int>(stage.width())) + "x" +
                       std::to_string(static_cast<int>(stage.height())));
  g_.content = area;
  report_["content"] = {
      {"W", area.width}, {"H", area.height}, {"scale", area.scale}, {"imageSuffix", area.imageSuffix}};

  engine::platform::SystemInfoOptions so;
  so.model = engine_.config().model;
  so.simulator = options_.simulator;
  systemInfo_ = std::make_unique<engine::platform::SystemInfo>(*paths_, so);
}

// Both dump sources read the members when they are called, so a dump shows the current state;
// before step 7 "savedData" is the record g_ was constructed with.
void App::connectAutomation() {
  auto& hooks = engine_.automation();
  alerts_ = std::make_unique<engine::ui::Alerts>(engine_.assets(), engine_.stage().topLayer(), g_.content.width,
                                                 g_.content.height, &engine_.callLog());
  engine::ui::connectAutomation(hooks, *alerts_, keyboard_);
  if (!engine_.backend().isHeadless()) keyboard_.enableSdlTextInput();
  hooks.addDumpSource("savedData", [this] { return toJson(g_.existData); });
  hooks.addDumpSource("startup", [this] { return report_; });
}

// Order matters inside: the globals are filled before the ads read their provider from g_, and the
// overrides come last.
void App::setUp() {
  // Copies, so that nothing setUpGlobals() does to g_ can alter the settings and area passed
  // beside it.
  const Settings settings = g_.settings;
  const ContentArea area = g_.content;

  // common: the burst emitter and its colours, on a layer above every scene
  // and below the platform's alerts.
  engine::Group& root = engine_.stage().root();
  auto layer = std::make_unique<engine::Group>();
  layer->setAnchor(0, 0);
  // Inserting at the top layer's own index pushes that layer up by one: if it stood at 1, the
  // effects layer takes 1 and the alerts move to 2. The root owns the new group and effectsLayer_
  // only points to it.
  effectsLayer_ =
      static_cast<engine::Group*>(root.insertAt(root.indexOf(&engine_.stage().topLayer()), std::move(layer)));
  auto& random = engine_.random();
  explosion_ = std::make_unique<ExplosionEmitter>(
      engine_, *effectsLayer_, [&random](int lo, int hi) { return static_cast<int>(random.range(lo, hi)); });

  // setupFile
  setUpGlobals(g_, settings, area, systemInfo_->deviceId(), systemInfo_->platformName());
  // A payload without "keyName" or "phase" yields empty strings, which handleKey() leaves
  // unhandled. The id is kept so that the destructor can remove the listener.
  keyListener_ = engine_.events().addListener("key", [this](const nlohmann::json& p) {
    const std::string key = p.value("keyName", "");
    const std::string phase = p.value("phase", "");
    // The desktop delivers Escape as the back key.
    return handleKey(key, phase, true, [this](std::string_view name) { engine_.events().dispatch(std::string(name)); });
  });
  ads_.init(g_.providerForFullscreenAds, {{"platforms", {"Android", "iPhone OS"}},
                                          {"bannerUnit", settings.adUnitBanner},
                                          {"fullscreenUnit", settings.adUnitFullscreen}});
  // Requested this early so that showFullscreenAd() in step 11 has an ad to show.
  ads_.load("interstitial", {{"unitId", settings.adUnitFullscreen}});
  g_.catalogue = std::make_shared<const AssetCatalogue>(loadAssetCatalogue(engine_.assets(), engine_.audio()));
  tableStore_ = std::make_unique<engine::platform::JsonStore>(*paths_);
  // Runs after setUpGlobals(), so a value from the command line replaces the one set there.
  applyGlobalOverrides();
}

// Takes the extra arguments as pairs and throws StartupError on anything it does not recognise.
// Names of saved-record choices are only remembered in recordOverrides_, since the record is
// loaded later; other names are written to g_ at once. When a name is given twice, the last value
// wins.
void App::applyGlobalOverrides() {
  // --set NAME=VALUE for the globals a tester may want to fix before the
  // first scene (the engine passes unknown arguments through).
  struct Entry {
    const char* name;
    // A pointer to member lets one table row name the field of g_ to write, so a new int global
    // needs only a new row.
    int Globals::*member;
    std::vector<int> allowed;  // empty: any value in [lo, hi]
    // Both ends are inclusive, and they are read only when allowed is empty.
    int lo, hi;
  };
  static const Entry kEntries[] = {
      {"defaultPracticeMode", &Globals::defaultPracticeMode, {15, 9}, 0, 0},
      {"defaultOLMode", &Globals::defaultOLMode, {15, 9}, 0, 0},
      {"onlineAutoplay", &Globals::onlineAutoplay, {0, 1}, 0, 0},
      {"currStage", &Globals::currStage, {}, 1, STAGE_COUNT},
      {"currLevel", &Globals::currLevel, {}, 1, LEVEL_NUM},
      {"achievementIndex", &Globals::achievementIndex, {}, 1, 3},
  };
  // Choices kept in the saved record, applied once it is loaded.
  static const std::pair<const char*, std::vector<std::string>> kRecordEntries[] = {
      {"tablePhysics", {"classic", "pro"}},
      {"botLevel", {"easy", "normal", "hard"}},
  };
  const auto& extra = engine_.config().launch.extra;
  nlohmann::json applied = nlohmann::json::object();
  for (std::size_t i = 0; i < extra.size(); ++i) {
    if (extra[i] != "--set") throw StartupError("unknown option \"" + extra[i] + "\"");
    if (i + 1 >= extra.size()) throw StartupError("--set needs NAME=VALUE");
    // The extra step skips the value: with "--set" at 0 and "achievementIndex=2" at 1, the loop
    // goes on at 2.
    const std::string arg = extra[++i];
    const auto eq = arg.find('=');
    if (eq == std::string::npos) throw StartupError("--set wants NAME=VALUE, got \"" + arg + "\"");
    // Splits at the first '=', so any further '=' belongs to the value and "a=b=c" gives "a" and
    // "b=c".
    const std::string name = arg.substr(0, eq), text = arg.substr(eq + 1);
    bool recordEntry = false;
    for (const auto& [recName, values] : kRecordEntries) {
      if (name != recName) continue;
      recordEntry = true;
      if (std::find(values.begin(), values.end(), text) == values.end())
        throw StartupError("--set " + name + ": bad value \"" + text + "\"");
      recordOverrides_[name] = text;
      applied[name] = text;
    }
    // The name is already dealt with; going on would reject it as an unknown global.
    if (recordEntry) continue;
    const Entry* entry = nullptr;
    for (const auto& e : kEntries)
      if (name == e.name) entry = &e;
    if (entry == nullptr) throw StartupError("--set: unknown global \"" + name + "\"");
    int value = 0;
    std::size_t used = 0;
    try {
      // std::stoi stops at the first character that does not fit and throws when there is no
      // number or it overflows an int; used tells how much was read.
      value = std::stoi(text, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // The whole text must be the number: "9x" gives 9 with used 1 against a size of 2 and is
    // refused. An empty text leaves used and size both 0, which is why it is tested separately.
    // For defaultPracticeMode 9 passes and 10 does not, as only 15 and 9 are listed.
    const bool ok = used == text.size() && !text.empty() &&
                    (entry->allowed.empty()
                         ? value >= entry->lo && value <= entry->hi
                         : std::find(entry->allowed.begin(), entry->allowed.end(), value) != entry->allowed.end());
    if (!ok) throw StartupError("--set " + name + ": bad value \"" + text + "\"");
    g_.*(entry->member) = value;
    applied[name] = value;
  }
  // Written even when no --set was given, as an empty object.
  report_["globalsSet"] = applied;
}

// A family without a file stops start-up here, rather than surfacing later when some scene draws
// text.
void App::registerFonts() {
  for (const std::string& family : {std::string("Gorlock"), std::string("Gorlock  Bold"), std::string(SYSTEM_FONT),
                                    std::string(SYSTEM_FONT_BOLD)}) {
    const auto file = fontFileFor(family);
    if (!file) throw StartupError("no font file for family \"" + family + "\"");
    engine_.assets().registerFont(family, file->string());
  }
}

void App::scheduleReminder() {
  // Clearing first keeps reminders from piling up over several launches: each start pushes the
  // single reminder ahead again.
  notifications_->cancelAll();
  notifications_->schedule(REMINDER_DELAY_SECONDS, {{"alert", std::string(REMINDER_ALERT)},
                                                    {"badge", REMINDER_BADGE},
                                                    {"sound", std::string(REMINDER_SOUND)},
                                                    {"custom", {{"msg", std::string(REMINDER_CUSTOM_MSG)}}}});
}

// Needs setUp() to have run, because that is where recordOverrides_ is filled.
void App::loadSavedData() {
  store_ = std::make_unique<SavedDataStore>(paths_->documents(), g_.defaultMsgs, log_);
  SavedDataStore::LoadResult r = store_->load();
  g_.existData = std::move(r.record);
  // Overrides change only the record in memory here, but the next saveRecord() writes them out
  // with everything else.
  if (recordOverrides_.contains("tablePhysics")) g_.existData.tablePhysics = recordOverrides_["tablePhysics"];
  if (recordOverrides_.contains("botLevel")) g_.existData.botLevel = recordOverrides_["botLevel"];
  // Indexed by the numeric value of r.source, so the names must stay in the order of the Source
  // enumerators.
  static const char* kSource[] = {"file", "backup", "firstLaunch", "unreadable"};
  nlohmann::json saved = {{"source", kSource[static_cast<int>(r.source)]}, {"repairs", r.repairs}};
  if (r.source == SavedDataStore::Source::FirstLaunch) {
    // Only a first launch writes a new record. If that write fails the game still starts, and the
    // error goes into the report.
    saved["firstSave"] = r.firstSave.ok;
    if (!r.firstSave.ok) saved["firstSaveError"] = r.firstSave.error;
  }
  report_["savedData"] = saved;
}

void App::startMenuMusic() {
  if (!g_.existData.isSoundOn) return;
  engine::audio::PlayOptions o;
  o.channel = MUSIC_CHANNEL;
  o.loops = -1;
  o.fadeInMs = MENU_MUSIC_FADE_IN_MS;
  engine_.audio().play(catalogue().menuMusic, o);
}

// The sound choice is read at the call and not again when the timer fires. The lambda keeps its
// own copy of music, as the parameter is gone by then.
void App::playMusicLater(AssetCatalogue::SoundRef music, double delayMs) {
  if (!g_.existData.isSoundOn) return;
  engine_.timers().performWithDelay(delayMs, [this, music](const engine::Timers::Event&) {
    auto& a = engine_.audio();
    // The volume belongs to the channel and outlasts a piece of music, so an earlier fade or quiet
    // setting would carry over.
    a.setVolume(1, MUSIC_CHANNEL);
    engine::audio::PlayOptions o;
    o.channel = MUSIC_CHANNEL;
    o.loops = -1;
    o.fadeInMs = 1000;
    a.play(music, o);
  });
}

// Returns the channel, or 0 when nothing plays, which includes a null sound.
int App::playSound(AssetCatalogue::SoundRef sound) {
  if (sound == nullptr) return 0;
  // No channel is named, so the mixer picks a free one; the music channel is reserved during
  // start-up and stays out of the choice.
  const int ch = engine_.audio().play(sound, {});
  // A quieter play before may have left this channel turned down.
  if (ch != 0 && engine_.audio().volume(ch) != 1) engine_.audio().setVolume(1, ch);
  return ch;
}

// Values outside 0..1 are clamped, so 1.5 plays at 1. The level stays on the channel afterwards,
// which the overload without a volume makes up for by resetting it.
int App::playSound(AssetCatalogue::SoundRef sound, double volume) {
  if (sound == nullptr) return 0;
  const int ch = engine_.audio().play(sound, {});
  // Can only follow the play call, since the channel is not known before.
  if (ch != 0) engine_.audio().setVolume(std::clamp(volume, 0.0, 1.0), ch);
  return ch;
}

// Supplies the real services to the free function of the same name, which makes the decision.
// Without the simulator, start-up waits here until the probe answers or times out.
void App::isNetworkAvailable() {
  NetworkCheckHooks hooks;
  hooks.isSimulator = systemInfo_->isSimulator();
  const std::string url = g_.settings.connectivityProbeUrl;
  const long timeout = g_.settings.connectivityProbeTimeoutMs;
  hooks.ping = [url, timeout] { return ping(url, timeout); };
  hooks.showNoNetworkAlert = [this] {
    alerts_->show(std::string(NO_NETWORK_TITLE), std::string(NO_NETWORK_TEXT),
                  {std::string(NO_NETWORK_BUTTONS[0]), std::string(NO_NETWORK_BUTTONS[1])},
                  [this](int index) { onNoNetworkAlertButton(index, [this] { system_.requestQuit(); }); });
  };
  // The qualifier is needed: inside the class the plain name finds this member, which takes no
  // arguments.
  game::isNetworkAvailable(g_, hooks);
  report_["canConnect"] = g_.canConnect;
}

// Shows the ad loaded earlier, by setUp() or by the previous call, so the reload has to come
// second.
void App::showFullscreenAd() {
  ads_.show("interstitial", {{"unitId", g_.settings.adUnitFullscreen}});
  ads_.load("interstitial", {{"unitId", g_.settings.adUnitFullscreen}});
}

void App::showBannerAd(const std::string& where) {
  const double originX = g_.content.screenOriginX;
  // The bottom edge in content units, which may differ from the content height: an origin of -44
  // and a viewable height of 568 give 524, so the banner's y is 484.
  const double bottom = g_.content.screenOriginY + g_.content.viewableHeight;
  ads_.show("banner", {{"position", where}, {"unitId", g_.settings.adUnitBanner}, {"x", originX}, {"y", bottom - 40}});
}

void App::removeBannerAd() { ads_.hide(); }

// Needs the layer and the catalogue from setUp(), so it must not be called before start().
engine::Sprite* App::showFlashEffect(double x, double y) {
  return game::showFlashEffect(*effectsLayer_, catalogue().flashSheet, x, y);
}

void App::removeAll(engine::Group& group) { game::removeAll(engine_.events(), group); }

}  // namespace game
