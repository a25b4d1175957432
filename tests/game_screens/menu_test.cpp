// The main menu in process: one tap one scene change, the back key and its
// exit question, the sound switch and its music rule, the tool column, the
// glow and the rate link.
#include "screens_fixture.h"

#include "game/screens/menu_scene.h"
#include "game/shell/constants.h"

namespace {

using namespace screens_test;

const std::string kSilentRecord = R"({"isSoundOn": false, "totalWin": 0, "purchasesData": [1, 1, 1]})";

TEST(MenuScene, TwoQuickTapsOnOfflineMakeOneSceneChange) {
  Game g({}, {});
  // Both taps reach the button's listener, the second before the fade ends.
  auto* menu = dynamic_cast<game::MenuScene*>(g.engine.scenes().scene("menuScene"));
  ASSERT_NE(menu, nullptr);
  g.tapDirect("offline");
  g.tapDirect("offline");
  json s;
  menu->dumpState(s);
  EXPECT_EQ(s["offlineGuard"], true);
  g.run("wait 700");
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "modeScene");
  // Back on the menu the guard is cleared and offline works again.
  g.run("press back");
  g.run("wait 700");
  ASSERT_EQ(g.engine.scenes().currentSceneName(), "menuScene");
  EXPECT_EQ(g.state()["offlineGuard"], false);
  g.run("press offline");
  g.run("wait 700");
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "modeScene");
}

TEST(MenuScene, BackKeyAsksBeforeTheAppEnds) {
  Game g;
  g.run("key back");
  json alert = g.dump()["alert"];
  ASSERT_FALSE(alert.is_null());
  EXPECT_EQ(alert["title"], "Exit Game");
  EXPECT_EQ(alert["text"], "Are you sure to exit");
  EXPECT_EQ(alert["buttons"], json::array({"YES", "CANCEL"}));
  g.run("alert CANCEL");
  EXPECT_TRUE(g.dump()["alert"].is_null());
  EXPECT_FALSE(g.engine.loop().quitRequested());
  g.run("key back");
  g.run("alert YES");
  EXPECT_TRUE(g.engine.loop().quitRequested());
}

TEST(MenuScene, BackKeyClosesTheBallNumberOverlayAndOnlyThenAsksToExit) {
  Game g;
  // Online play asks for the rack after the login popup's "login".
  g.run("press online");
  g.run("wait 400");
  g.run("press login");
  g.run("wait 700");
  EXPECT_EQ(g.engine.scenes().overlayName(), "ballNumOverlay");
  EXPECT_EQ(g.state()["menuState"], "ballNumOverlay");
  g.run("key back");
  g.run("wait 500");
  EXPECT_EQ(g.engine.scenes().overlayName(), "");
  EXPECT_EQ(g.state()["menuState"], "normal");
  EXPECT_TRUE(g.dump()["alert"].is_null());

  // Closed with its own button the state stays: the next back key only
  // returns it to normal, the one after asks to exit.
  g.run("press online");
  g.run("wait 400");
  g.run("press login");
  g.run("wait 700");
  g.run("press close");
  g.run("wait 400");
  EXPECT_EQ(g.engine.scenes().overlayName(), "");
  EXPECT_EQ(g.state()["menuState"], "ballNumOverlay");
  g.run("key back");
  EXPECT_TRUE(g.dump()["alert"].is_null());
  EXPECT_EQ(g.state()["menuState"], "normal");
  g.run("key back");
  EXPECT_EQ(g.dump()["alert"]["title"], "Exit Game");
}

TEST(MenuScene, SoundOnAfterASilentStartPlaysTheMenuMusicTwiceAndStops) {
  Game g(kSilentRecord);
  auto& audio = g.audio();
  const double passMs = g.app->catalogue().menuMusic->durationMs;
  ASSERT_GT(passMs, 1000);
  EXPECT_FALSE(audio.isActive(game::MUSIC_CHANNEL)) << "silent start";
  EXPECT_EQ(g.state()["soundButton"], "soundOff");
  g.run("press setting");
  g.run("wait 400");
  g.run("press sound");
  EXPECT_EQ(g.state()["soundButton"], "soundOn");
  EXPECT_EQ(g.savedFile()["isSoundOn"], true);
  EXPECT_EQ(audio.soundOn(game::MUSIC_CHANNEL), g.app->catalogue().menuMusic);
  // Still on in the second pass, silent after it.
  g.run("wait " + std::to_string(static_cast<int>(passMs * 1.5)));
  EXPECT_TRUE(audio.isPlaying(game::MUSIC_CHANNEL));
  g.run("wait " + std::to_string(static_cast<int>(passMs * 0.5) + 500));
  EXPECT_FALSE(audio.isActive(game::MUSIC_CHANNEL));
}

TEST(MenuScene, SoundOffPausesTheMusicAndSoundOnResumesIt) {
  Game g;
  auto& audio = g.audio();
  ASSERT_TRUE(audio.isPlaying(game::MUSIC_CHANNEL)) << "sound is on in a new record";
  g.run("press setting");
  g.run("wait 400");
  g.dump();  // drain the sounds played so far
  g.run("press sound");
  EXPECT_TRUE(audio.isPaused(game::MUSIC_CHANNEL));
  EXPECT_EQ(g.savedFile()["isSoundOn"], false);
  EXPECT_EQ(g.state()["soundButton"], "soundOff");
  g.run("press sound");
  EXPECT_TRUE(audio.isPlaying(game::MUSIC_CHANNEL));
  EXPECT_EQ(g.savedFile()["isSoundOn"], true);
  // Resumed, not started again: only the click was played since the last look.
  EXPECT_EQ(g.dump()["sounds"], json::array({g.app->catalogue().clickSFX->name}));
}

TEST(MenuScene, ToolColumnSlidesOutAndBackWithTheSettingsButtonTurning) {
  Game g;
  const json closed = g.state();
  EXPECT_EQ(closed["toolColumnOut"], false);
  g.run("press setting");
  g.run("wait 350");
  json s = g.state();
  EXPECT_EQ(s["toolColumnOut"], true);
  EXPECT_EQ(s["toolColumnY"], 0);
  EXPECT_EQ(s["settingRotation"], -360);
  // Out, the sound button stands above the settings button, inside the screen.
  const engine::Rect sound = g.find("sound")->contentBounds();
  const engine::Rect setting = g.find("setting")->contentBounds();
  EXPECT_LT(sound.bottom(), setting.y);
  EXPECT_GT(sound.y, 0);
  g.run("press setting");
  g.run("wait 350");
  s = g.state();
  EXPECT_EQ(s["toolColumnOut"], false);
  EXPECT_EQ(s["toolColumnY"], closed["toolColumnY"]);
  EXPECT_EQ(s["settingRotation"], 360);
  EXPECT_GT(g.find("rename")->contentBounds().y, g.app->g().H) << "back below the screen's bottom";
}

TEST(MenuScene, GlowTurnsOneDegreeAFrameWhileShownAndRestsWhenHidden) {
  Game g;
  const double before = g.state()["logoGlowRotation"];
  g.run("frames 30");
  EXPECT_DOUBLE_EQ(g.state()["logoGlowRotation"].get<double>(), before + 30);
  g.run("press offline");
  g.run("wait 700");
  ASSERT_EQ(g.engine.scenes().currentSceneName(), "modeScene");
  auto* menu = dynamic_cast<game::MenuScene*>(g.engine.scenes().scene("menuScene"));
  ASSERT_NE(menu, nullptr);
  nlohmann::json hidden;
  menu->dumpState(hidden);
  EXPECT_EQ(hidden["logoGlowRotation"], 0);
  EXPECT_EQ(hidden["titleLogo"]["alpha"], 0);
  EXPECT_DOUBLE_EQ(hidden["titleLogo"]["scale"].get<double>(), 0.1);
  g.run("frames 10");
  menu->dumpState(hidden);
  EXPECT_EQ(hidden["logoGlowRotation"], 0) << "no turning while hidden";
}

TEST(MenuScene, LogoBubblesInWhenTheMenuIsShown) {
  Game g;
  g.run("press offline");
  g.run("wait 700");
  g.run("press back");
  g.run("wait 520");  // the fade's end: the logo starts at 0.1 x 0.2
  const double start = g.state()["titleLogo"]["scale"];
  EXPECT_LT(start, 0.2);
  g.run("wait 300");
  EXPECT_GT(g.state()["titleLogo"]["scale"].get<double>(), 1.1) << "overshoots towards 1.3";
  g.run("wait 900");
  EXPECT_DOUBLE_EQ(g.state()["titleLogo"]["scale"].get<double>(), 1.0);
}

TEST(MenuScene, RateOpensTheStoreLinkAndLeaderboardIsAsked) {
  Game g;
  g.dump();
  g.run("press rate");
  g.run("press setting");
  g.run("wait 400");
  g.run("press leader");
  const json calls = g.dump()["calls"];
  json opened, shown;
  for (const auto& c : calls) {
    if (c["service"] == "system" && c["call"] == "openURL") opened.push_back(c["args"]["url"]);
    if (c["service"] == "leaderboard" && c["call"] == "show") shown.push_back(c["args"]["what"]);
  }
  EXPECT_EQ(opened, json::array({g.app->g().settings.appStoreLink()})) << calls.dump();
  EXPECT_EQ(shown, json::array({"leaderboards"})) << calls.dump();
}

}  // namespace
