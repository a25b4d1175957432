// Start-up in process: the asset catalogue, the music channel, the
// connectivity probe and its alert, the back key.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/audio/audio.h"
#include "engine/backend/engine.h"
#include "game/app/screen_registry.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"

#include "fixtures.h"

namespace {

using nlohmann::json;

// The default size is exactly twice the 568 x 320 content area, so the content fills the screen
// with no bands.
engine::EngineConfig headless(int pxW = 1136, int pxH = 640) {
  engine::EngineConfig c;
  c.headless = true;
  c.screenWidth = pxW;
  c.screenHeight = pxH;
  return c;
}

// A started app whose probe goes to `probeUrl`; the record file may be
// written first with `record`.
struct Started {
  // Members are destroyed in reverse order, so the app goes first, while the engine it was built
  // on, the log list its callback fills and the directory holding its data still exist. Keep app
  // last.
  TempDir dir;
  engine::Engine engine;
  std::vector<std::string> logLines;
  std::unique_ptr<game::App> app;

  explicit Started(const std::string& probeUrl, const std::string& record = {},
                   engine::EngineConfig config = headless())
      : engine(config) {
    // Has to be on disk before the app starts, at the path that dataDir below leads to. An empty
    // record writes nothing, which gives a first run.
    if (!record.empty()) dir.write("data/savedData.json", record);
    game::AppOptions o;
    o.dataDir = dir.path / "data";
    o.configFile = dir.write("config.json", testSettings(probeUrl).dump());
    // Captures this, so a Started must stay where it was constructed.
    o.log = [this](const std::string& l) { logLines.push_back(l); };
    app = std::make_unique<game::App>(engine, o);
    // Screens are registered before start(), because start() already brings up the menu scene.
    game::registerScreens(*app);
    app->start();
  }
};

// The port comes from closedPort(), so the probe fails without any server being set up.
std::string refused() { return "http://127.0.0.1:" + std::to_string(closedPort()) + "/"; }

TEST(AppStartup, CatalogueIsCompleteWithTheNamedFramesSequencesAndSounds) {
  ProbeServer probe(ProbeServer::Mode::Answer);
  Started s(probe.url());
  EXPECT_EQ(s.engine.scenes().currentSceneName(), "menuScene");
  const game::AssetCatalogue& c = s.app->catalogue();

  // Holds references into the catalogue, which stay valid because the app lives until the end of
  // the test.
  struct SheetCase {
    const char* name;
    const std::shared_ptr<engine::ImageSheet>& sheet;
    const std::vector<engine::SequenceDef>& sequences;
    int frames;
    std::vector<std::string> someSequences;
  };
  const std::vector<SheetCase> sheets = {
      {"buttons", c.buttonSheet, c.buttonSequenceData, 36, {"8ballOL", "howtoTriangle", "views"}},
      {"game", c.gameSheet, c.gameSequenceData, 67, {"alertArrow", "ball15", "ballColor4", "ballWhite", "youWin"}},
      {"cues", c.cueSheet, c.cueSequenceData, 160, {"cue1", "cue160"}},
      {"store", c.storeSheet, c.storeSequenceData, 8, {"arrowShop", "upgrade"}},
  };
  for (const auto& sc : sheets) {
    SCOPED_TRACE(sc.name);
    ASSERT_TRUE(sc.sheet);
    EXPECT_EQ(sc.sheet->frameCount(), sc.frames);
    // An ASSERT, since the loop below indexes sequences up to the frame count and must not run
    // past a shorter list.
    ASSERT_EQ(static_cast<int>(sc.sequences.size()), sc.frames);
    for (int i = 0; i < sc.frames; ++i) {
      const auto& seq = sc.sequences[static_cast<std::size_t>(i)];
      // Frames count from 1 and the list from 0, so entry 0 shows frame 1 and entry 41 of the
      // cues, "cue42", shows frame 42.
      EXPECT_EQ(seq.frames, std::vector<int>{i + 1}) << seq.name;
      EXPECT_EQ(seq.timeMs, 400) << seq.name;
      EXPECT_EQ(seq.loopCount, 1) << seq.name;
    }
    for (const auto& name : sc.someSequences)
      EXPECT_TRUE(std::any_of(sc.sequences.begin(), sc.sequences.end(), [&](const engine::SequenceDef& d) {
        return d.name == name;
      })) << name;
  }
  // Stick 160 is the last: "cue<n>" shows frame n, and nothing comes after it.
  EXPECT_EQ(c.cueSequenceData.back().name, "cue160");
  for (const auto& seq : c.cueSequenceData) EXPECT_NE(seq.name, "cue161");
  EXPECT_EQ(c.cueSequenceData[41].name, "cue42");
  EXPECT_GE(c.flashSheet->frameCount(), 30);

  // Frame numbers by name, for the buttons that need them.
  for (const char* name : {"arcade@2x", "eightBall@2x", "emptyButton@2x", "howto2@2x", "howto@2x", "nightBall@2x",
                           "offline@2x", "pause@2x", "practice@2x"})
    EXPECT_TRUE(c.buttonSheetInfo.getFrameIndex(name).has_value()) << name;
  for (const char* name : {"backToMenu@2x", "continue@2x", "ok@2x", "replay@2x"})
    EXPECT_TRUE(c.gameSheetInfo.getFrameIndex(name).has_value()) << name;
  // Frame names carry the "@2x" suffix that sequence names lack. Indices start at 1, so the last
  // of the 36 button frames is 36, not 35.
  EXPECT_EQ(c.buttonSheetInfo.getFrameIndex("8ballOL@2x"), 1);
  EXPECT_EQ(c.buttonSheetInfo.getFrameIndex("views@2x"), 36);
  EXPECT_FALSE(c.buttonSheetInfo.getFrameIndex("ok@2x").has_value()) << "that frame is on the game sheet";
  EXPECT_FALSE(c.cueSheetInfo.getFrameIndex("cue161@2x").has_value());
  EXPECT_EQ(c.buttonSheetInfo.getSheet()["sheetContentWidth"], 708);

  // Every sound under its name, from its file; the music is one sound.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"cueShotSFX", "SFX/cueShot.mp3"},   {"ballCollsionSFX", "SFX/ballsCollide.mp3"},
      {"niceShotSFX", "SFX/applause.mp3"}, {"potSFX", "SFX/pot.mp3"},
      {"foulSFX", "SFX/woosh.mp3"},        {"clickSFX", "SFX/tapsound.wav"},
      {"winSFX", "SFX/win.mp3"},           {"crowdSFX", "SFX/crowd.mp3"},
      {"bombSFX", "SFX/bomb.caf"},         {"yeahSFX1", "SFX/yeah1.wav"},
      {"yeahSFX8", "SFX/yeah8.wav"},       {"bgMusic", "ingame.mp3"},
      {"menuMusic", "ingame.mp3"},         {"notFoundSFX", "ingame.mp3"},
      {"readySFX", "SFX/readygo.wav"},     {"count1SFX", "SFX/count1.wav"},
      {"count5SFX", "SFX/count5.wav"}};
  const auto byName = c.soundsByName();
  // Counts names, not distinct sounds: bgMusic, menuMusic and notFoundSFX each have an entry
  // although they share one sound.
  EXPECT_EQ(byName.size(), 26u);
  for (const auto& [global, sound] : byName) {
    ASSERT_NE(sound, nullptr) << global;
    EXPECT_GT(sound->durationMs, 0) << global;
  }
  for (const auto& [global, file] : files) {
    auto it = std::find_if(byName.begin(), byName.end(), [&](const auto& p) { return p.first == global; });
    // Stops here on a missing name, because the next line dereferences the iterator.
    ASSERT_NE(it, byName.end()) << global;
    EXPECT_EQ(it->second->name, file) << global;
  }
  EXPECT_EQ(c.menuMusic, c.bgMusic);
  EXPECT_EQ(c.notFoundSFX, c.bgMusic);
  // Vector equality checks order as well as content: the first five sounds form one group and the
  // remaining three the other.
  EXPECT_EQ(c.yeahs,
            (std::vector<game::AssetCatalogue::SoundRef>{c.yeahSFX1, c.yeahSFX2, c.yeahSFX3, c.yeahSFX4, c.yeahSFX5}));
  EXPECT_EQ(c.yeahs2, (std::vector<game::AssetCatalogue::SoundRef>{c.yeahSFX6, c.yeahSFX7, c.yeahSFX8}));
  EXPECT_EQ(s.app->g().catalogue.get(), &c) << "the one globals object holds it";
}

TEST(AppStartup, MusicOwnsChannelOneAndEffectsNeverTakeIt) {
  ProbeServer probe(ProbeServer::Mode::Answer);
  Started s(probe.url());
  auto& audio = s.engine.audio();
  const auto& c = s.app->catalogue();
  EXPECT_EQ(audio.reservedChannels(), 1);
  EXPECT_TRUE(audio.isPlaying(game::MUSIC_CHANNEL));
  EXPECT_EQ(audio.soundOn(game::MUSIC_CHANNEL), c.menuMusic);
  // Fading in over 3 s from silence.
  s.engine.runFrames(90);
  // 90 frames at 60 per second are 1.5 s, half of the fade, so the volume should be near 0.5; the
  // bounds leave room for the shape of the ramp.
  EXPECT_GT(audio.effectiveVolume(game::MUSIC_CHANNEL), 0.3);
  EXPECT_LT(audio.effectiveVolume(game::MUSIC_CHANNEL), 0.7);
  // Loops without end: still on after two passes.
  s.engine.runFrames(static_cast<int>(2 * c.menuMusic->durationMs / (1000.0 / 60)) + 60);
  // The frames just run cover two full lengths of the track plus one second, on top of the 90
  // before, so a sound played once or twice would have ended by now.
  EXPECT_TRUE(audio.isPlaying(game::MUSIC_CHANNEL));
  // playSound returns the channel it used. Starting five effects in a row makes them compete for
  // channels while the music holds its own.
  for (int i = 0; i < 5; ++i) EXPECT_GT(s.app->playSound(c.clickSFX), game::MUSIC_CHANNEL);
  EXPECT_EQ(audio.soundOn(game::MUSIC_CHANNEL), c.menuMusic);
}

// Reserving the channel must not depend on the sound setting; otherwise effects could occupy the
// music's channel in an app started silent.
TEST(AppStartup, SilentRecordStillReservesTheMusicChannel) {
  ProbeServer probe(ProbeServer::Mode::Answer);
  Started s(probe.url(), R"({"isSoundOn":false})");
  EXPECT_EQ(s.engine.audio().reservedChannels(), 1);
  EXPECT_FALSE(s.engine.audio().isActive(game::MUSIC_CHANNEL));
  EXPECT_FALSE(s.app->g().existData.isSoundOn);
}

TEST(AppStartup, QuitToSetEndsTheAppAndOkOnlyCloses) {
  // Each button gets a newly started app, so a quit request from one pass cannot leak into the
  // next.
  for (const std::string button : {"OK", "Quit to set"}) {
    SCOPED_TRACE(button);
    Started s(refused());
    EXPECT_FALSE(s.app->g().canConnect);
    // The alert must be open before top() and press() are used on it.
    ASSERT_TRUE(s.app->alerts().isOpen());
    EXPECT_EQ(s.app->alerts().top()["title"], "Connect to INTERNET");
    ASSERT_TRUE(s.app->alerts().press(button));
    EXPECT_FALSE(s.app->alerts().isOpen());
    EXPECT_EQ(s.engine.loop().quitRequested(), button == "Quit to set");
  }
}

TEST(AppStartup, BackKeyDispatchesOnReleaseOnly) {
  ProbeServer probe(ProbeServer::Mode::Answer);
  Started s(probe.url());
  int back = 0;
  s.engine.events().addListener(std::string(game::BACK_TO_PREV_SCENE_EVENT), [&](const json&) { ++back; });
  // The second argument is true for a press and false for a release. A queued key takes effect
  // when a frame runs, hence the runFrame() after each one.
  s.engine.queueKey("back", true);
  s.engine.runFrame();
  EXPECT_EQ(back, 0) << "pressing and holding does nothing";
  s.engine.queueKey("back", false);
  s.engine.runFrame();
  EXPECT_EQ(back, 1);
  // Releasing a different key must leave the count at 1, which shows that the listener is tied to
  // the back key and not to releases in general.
  s.engine.queueKey("a", false);
  s.engine.runFrame();
  EXPECT_EQ(back, 1);
}

TEST(AppStartup, FontsResolveForTheCustomAndSystemFamilies) {
  ProbeServer probe(ProbeServer::Mode::Answer);
  Started s(probe.url());
  EXPECT_EQ(s.app->g().customFont, "Gorlock");
  auto& assets = s.engine.assets();
  EXPECT_NE(assets.fontPath("Gorlock").find("Play-Bold.ttf"), std::string::npos);
  // The family name here has two spaces before "Bold". It must resolve as spelled, and to the same
  // file as the plain name.
  EXPECT_NE(assets.fontPath("Gorlock  Bold").find("Play-Bold.ttf"), std::string::npos);
  EXPECT_NE(assets.fontPath("systemFont").find("DejaVuSans.ttf"), std::string::npos);
  EXPECT_NE(assets.fontPath("systemFontBold").find("DejaVuSans-Bold.ttf"), std::string::npos);
  EXPECT_NE(assets.font("Gorlock", 14), nullptr);
}

TEST(AppStartup, RecordWritesGoThroughTheStore) {
  ProbeServer probe(ProbeServer::Mode::Answer);
  Started s(probe.url());
  s.app->g().existData.totalWin = 4;
  ASSERT_TRUE(s.app->saveRecord());
  // Reads the file itself instead of asking the app, so a change held only in memory would not
  // pass.
  const json onDisk = json::parse(readText(s.dir.path / "data" / "savedData.json"));
  EXPECT_EQ(onDisk["totalWin"], 4);
}

// Both expected heights are the bottom edge of the screen less 40. At 1136 x 640 there are no
// bands, giving 320 - 40 = 280. At 1024 x 768 the scale is 1024 / 568, about 1.803, so the screen
// is 426 units high; the 106 left over split into two bands of 53, giving 320 + 53 - 40 = 333.
TEST(AppStartup, AdsShowAndReloadAndTheBannerSitsAboveTheScreensBottom) {
  struct Case {
    int pxW, pxH;
    double x, y;  // content units of the banner's place
  };
  // 1024 x 768 letterboxes a 568 x 320 area: bands of 53 units above and below.
  const std::vector<Case> cases = {{1136, 640, 0, 280}, {1024, 768, 0, 320 + 53.0 - 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pxW) + "x" + std::to_string(c.pxH));
    ProbeServer probe(ProbeServer::Mode::Answer);
    Started s(probe.url(), {}, headless(c.pxW, c.pxH));
    // Throws away the calls logged during start-up, so the indices below count from the first ad
    // shown here.
    s.engine.callLog().drain();
    s.app->showFullscreenAd();
    s.app->showBannerAd("bottom");
    s.app->removeBannerAd();
    const json calls = s.engine.callLog().drain();
    // Three requests give four calls, because showing the full-screen ad also triggers a load. The
    // ASSERT protects the indexing that follows.
    ASSERT_EQ(calls.size(), 4u) << calls;
    EXPECT_EQ(calls[0]["call"], "show");
    EXPECT_EQ(calls[0]["args"]["adType"], "interstitial");
    EXPECT_EQ(calls[1]["call"], "load") << "the next full-screen ad is loaded at once";
    EXPECT_EQ(calls[2]["args"]["adType"], "banner");
    EXPECT_EQ(calls[2]["args"]["options"]["position"], "bottom");
    EXPECT_DOUBLE_EQ(calls[2]["args"]["options"]["x"].get<double>(), s.app->g().content.screenOriginX);
    EXPECT_NEAR(calls[2]["args"]["options"]["y"].get<double>(), c.y, 0.5);
    EXPECT_EQ(calls[3]["call"], "hide");
  }
}

// Getting a reply is not enough: a server that answers with an empty body counts as no connection,
// just like a refused port.
TEST(Ping, AnswersTrueOnlyForABody) {
  ProbeServer answer(ProbeServer::Mode::Answer), empty(ProbeServer::Mode::EmptyBody);
  EXPECT_TRUE(game::ping(answer.url(), 1000));
  EXPECT_FALSE(game::ping(empty.url(), 1000));
  EXPECT_FALSE(game::ping(refused(), 1000));
}

TEST(Ping, GivesUpAfterThreeSecondsAtMostOnAPortThatNeverAnswers) {
  ProbeServer silent(ProbeServer::Mode::Silent);
  // A steady clock is not moved by changes to the system time, which could otherwise upset the
  // limits below.
  const auto t0 = std::chrono::steady_clock::now();
  // Asked to wait a minute, it still gives up at the 3 s cap.
  EXPECT_FALSE(game::ping(silent.url(), 60000));
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // One request shows that the server was reached and that ping did not retry, so the time
  // measured is a single wait.
  EXPECT_EQ(silent.requests(), 1);
  // The lower bound rules out an early failure passing as a timeout; the upper one allows 1.5 s
  // over the cap for a slow machine.
  EXPECT_GE(s, 2.9);
  EXPECT_LT(s, 4.5);
}

}  // namespace
