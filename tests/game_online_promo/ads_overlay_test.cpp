// The promotion popup over the menu: the two icons from the documents
// directory on the panel, the caption's pulse and the first icon's shake
// while shown (and not after), links opened when an icon's touch ends
// wherever the finger is, only web and store links, and the close button.
#include <gtest/gtest.h>

#include <cmath>

#include "app_fixture.h"
#include "engine/display/text.h"

using namespace promo_test;

namespace {

// Built from the source directory given at compile time, so the images are found whatever
// directory the tests run in.
const fs::path kWall = fs::path(POOL_SOURCE_DIR) / "server/data/wall";

// The started app with two links and one or two icons ready, but the popup still closed. Tests may
// change the links before they call open().
struct Popup : AppUnderTest {
  explicit Popup(bool withSecondIcon = true)
      : AppUnderTest({{"gameServerUrl", "http://127.0.0.1:1"}, {"appWallUrl", "http://127.0.0.1:1"}}, true,
                     [withSecondIcon](const fs::path& docs) {
                       // Runs before the app is created, in the documents directory that the base
                       // class has just made, so the icons are in place from the start.
                       fs::copy_file(kWall / "wall1.png", docs / "icon1.png");
                       if (withSecondIcon) fs::copy_file(kWall / "wall2.png", docs / "icon2.png");
                     }) {
    // Start-up requests are left to finish before the links are set below, so none is still
    // pending at that point.
    settle();
    run("wait 1500");  // the menu's entrance
    // Three links for two icons: the first goes with icon1.png, the second with icon2.png, and the
    // third must not turn up in the popup.
    app->g().existData.appUrl = {"https://example.org/first", "market://details?id=second", "https://example.org/3"};
  }
  // The default wait of 600 ms outlasts the 500 ms effect, so positions are read at rest. A failed
  // assertion here leaves only this function, not the calling test.
  void open(engine::Effect effect = engine::Effect::ZoomOutInFadeRotate, int waitMs = 600) {
    ASSERT_TRUE(engine.scenes().showOverlay("adsOverlay", {effect, 500, true, {}}));
    run("wait " + std::to_string(waitMs));
  }
  // Asks the scene itself instead of the dump's overlayState, so the timers can still be examined
  // after the popup is hidden. Without a scene the result is an empty object.
  json state() {
    json s = json::object();
    if (auto* scene = engine.scenes().scene("adsOverlay")) scene->dumpState(s);
    return s;
  }
  // Only valid while the caption is visible, because find() gives null otherwise.
  double captionScale() { return find("adsCaption")->xScale(); }
  // Lists the links that were really opened, leaving out refused ones. Reading the log drains it,
  // so each call reports only what happened since the last look.
  std::vector<std::string> opened() {
    std::vector<std::string> urls;
    for (const json& c : callsOf(calls(), "system", "openURL"))
      if (c["opened"] == true) urls.push_back(c["url"]);
    return urls;
  }
};

}  // namespace

TEST(AdsOverlay, ShowsBothIconsOnThePanelWithCaptionAndClose) {
  Popup p;
  p.open();
  const json d = p.dump();
  EXPECT_EQ(d["overlays"], json{"adsOverlay"});
  EXPECT_EQ(d["overlayState"]["icons"], (json{"icon1.png", "icon2.png"}));
  EXPECT_EQ(d["overlayState"]["links"], (json{"https://example.org/first", "market://details?id=second"}));
  const double W = p.app->g().W, H = p.app->g().H;
  const engine::Rect panel = p.find("adsPanel")->contentBounds();
  EXPECT_DOUBLE_EQ(panel.width, 280);
  EXPECT_DOUBLE_EQ(panel.height, 154);
  EXPECT_DOUBLE_EQ(panel.x + panel.width / 2, W / 2);
  EXPECT_DOUBLE_EQ(panel.y + panel.height / 2, H / 2);
  const engine::Rect i1 = p.find("adsIcon1")->contentBounds(), i2 = p.find("adsIcon2")->contentBounds();
  EXPECT_NEAR(i1.width, 112, 0.5);
  EXPECT_NEAR(i2.height, 112, 0.5);
  // Two icons of 112 take 224 of the panel's 280 units, so they fit side by side without touching
  // only if about 56 units are shared out around them.
  EXPECT_LE(i1.right(), i2.x) << "side by side, the first on the left";
  EXPECT_GE(i1.x, panel.x);
  EXPECT_LE(i2.right(), panel.right());
  auto* caption = dynamic_cast<engine::Text*>(p.find("adsCaption"));
  // Null if the caption is missing or is not a text object, so this has to be checked before it is
  // used.
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "HOT GAME! CLICK TO SEE!");
  EXPECT_GT(caption->contentBounds().y, panel.bottom()) << "below the panel, near the bottom";
  const engine::Rect close = p.find("close")->contentBounds();
  // Together these place the button in the upper left corner, wholly to the left of the panel.
  EXPECT_LT(close.right(), panel.x);
  EXPECT_LT(close.bottom(), H / 4);
  EXPECT_LT(close.x + close.width / 2, W / 4);
}

TEST(AdsOverlay, CaptionPulsesAndFirstIconShakesOnlyWhileShown) {
  Popup p;
  p.open(engine::Effect::None, 0);  // shown at once: the clock starts now
  p.run("frames 1");
  EXPECT_TRUE(p.state()["pulsing"]);
  p.run("wait 1000");
  // The caption grows from 1.0 to 1.4 in one second and shrinks back in the next, so the samples
  // at 1000, 2000 and 3000 ms fall on the turning points. The tolerance covers the frame steps.
  EXPECT_NEAR(p.captionScale(), 1.4, 0.02);
  p.run("wait 1000");
  EXPECT_NEAR(p.captionScale(), 1.0, 0.02);
  p.run("wait 1000");
  EXPECT_NEAR(p.captionScale(), 1.4, 0.02) << "and again";
  // Shakes at 1800 and 3600 ms: the first icon swings, the second never.
  EXPECT_EQ(p.state()["shakes"], 1);
  // 3000 + 620 = 3620 ms, just 20 ms into the second shake, so the icon is caught while it is
  // still turned.
  p.run("wait 620");  // 3620 ms
  EXPECT_EQ(p.state()["shakes"], 2);
  EXPECT_NE(p.find("adsIcon1")->rotation(), 0);
  EXPECT_EQ(p.find("adsIcon2")->rotation(), 0);

  p.run("press close");
  p.run("wait 600");
  EXPECT_TRUE(p.dump()["overlays"].empty());
  // Taken after the popup has closed, as the count that must not grow any more.
  const json hidden = p.state();
  EXPECT_FALSE(hidden["pulsing"]);
  // With a shake every 1800 ms, a timer left running would fire at least twice in this time.
  p.run("wait 4000");
  EXPECT_EQ(p.state()["shakes"], hidden["shakes"]) << "no shake timer left once hidden";
  EXPECT_FALSE(p.state()["pulsing"]);
}

TEST(AdsOverlay, AnIconsLinkOpensWhenItsTouchEndsWhereverTheFingerIs) {
  Popup p;
  p.open();
  const engine::Point one = p.centre("adsIcon1"), two = p.centre("adsIcon2");
  // A point near the top edge, away from both icons.
  const engine::Point blank{p.app->g().W / 2.0, 30};
  struct Step {
    const char* phase;
    engine::Point at;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> opened;
  };
  // What counts is where the touch began: an icon keeps its touch until the end, and a cancelled
  // touch counts as an end too. A touch begun elsewhere opens nothing, even if it is lifted over
  // an icon.
  const std::vector<Case> cases = {
      {"released on it", {{"began", one}, {"ended", one}}, {"https://example.org/first"}},
      {"released off it", {{"began", one}, {"moved", blank}, {"ended", blank}}, {"https://example.org/first"}},
      {"released on the other icon", {{"began", one}, {"moved", two}, {"ended", two}}, {"https://example.org/first"}},
      {"cancelled", {{"began", one}, {"cancelled", one}}, {"https://example.org/first"}},
      {"the second icon", {{"began", two}, {"moved", blank}, {"ended", blank}}, {"market://details?id=second"}},
      {"begun elsewhere, ended on an icon", {{"began", blank}, {"moved", one}, {"ended", one}}, {}},
  };
  for (const Case& c : cases) {
    // Throws away earlier platform calls, so that opened() sees only those of this case.
    p.calls();
    for (const Step& s : c.steps) p.touch(s.phase, s.at.x, s.at.y);
    EXPECT_EQ(p.opened(), c.opened) << c.what;
    // Opening a link leaves the popup up, which is also what lets the next case start without
    // reopening it.
    EXPECT_EQ(p.dump()["overlays"], json{"adsOverlay"}) << c.what;
  }
}

TEST(AdsOverlay, OnlyWebAndStoreLinksReachTheOpener) {
  Popup p;
  // Replaces the links set by the constructor, and does so before the popup is opened.
  p.app->g().existData.appUrl = {"file:///etc/passwd", "javascript:alert(1)"};
  p.open();
  p.calls();
  for (const char* icon : {"adsIcon1", "adsIcon2"}) {
    const engine::Point at = p.centre(icon);
    p.touch("began", at.x, at.y);
    p.touch("ended", at.x, at.y);
  }
  const auto calls = callsOf(p.calls(), "system", "openURL");
  // A refused link still leaves an entry in the log, marked as not opened, so two entries are
  // expected here and not none.
  ASSERT_EQ(calls.size(), 2u);
  for (const json& c : calls) EXPECT_EQ(c["opened"], false) << c;
  EXPECT_TRUE(p.logged("adsOverlay: refused to open \"file:///etc/passwd\""));
  EXPECT_TRUE(p.logged("adsOverlay: refused to open \"javascript:alert(1)\""));
}

TEST(AdsOverlay, CloseSaysHideTutorialOnceAndFadesOut) {
  Popup p;
  int hidden = 0;
  p.engine.events().addListener("hideTutorial", [&](const json&) { ++hidden; });
  p.open();
  // Worked out once, while the button is at rest, and used again for the second tap during the
  // fade.
  const engine::Point at = p.centre("close");
  p.touch("began", at.x, at.y);
  EXPECT_EQ(hidden, 0) << "acts when the touch ends";
  p.touch("ended", at.x, at.y);
  EXPECT_EQ(hidden, 1);
  // The overlay leaves the list as soon as the touch ends, while its objects stay visible until
  // the fade is over. That is why the panel is checked separately after the wait.
  EXPECT_TRUE(p.dump()["overlays"].empty());
  p.touch("began", at.x, at.y);
  p.touch("ended", at.x, at.y);
  EXPECT_EQ(hidden, 1) << "a second tap during the fade does nothing";
  p.run("wait 500");
  EXPECT_EQ(p.find("adsPanel"), nullptr) << "faded out and hidden";
  EXPECT_TRUE(callsOf(p.calls(), "system", "openURL").empty());

  // Opened again: built afresh and running.
  p.open();
  EXPECT_EQ(p.dump()["overlayState"]["icons"], (json{"icon1.png", "icon2.png"}));
  EXPECT_TRUE(p.state()["pulsing"]);
}

TEST(AdsOverlay, AMissingIconIsLeftOutInsteadOfFailing) {
  // Only icon1.png is copied, so the second icon's file does not exist when the popup is built.
  Popup p(false);
  p.open();
  // The popup must still open with the icon it has, and the log must name the file that was left
  // out.
  EXPECT_EQ(p.dump()["overlayState"]["icons"], json{"icon1.png"});
  EXPECT_EQ(p.find("adsIcon2"), nullptr);
  EXPECT_TRUE(p.logged("adsOverlay: icon2.png is missing or no image"));
}
