// The strike point overlay, the pause overlay and the result overlays over
// the practice table.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "engine/backend/screenshot.h"

#include "engine/display/sprite.h"
#include "engine/display/text.h"
#include "fixture.h"
#include "game/screens/result_overlay.h"
#include "game/shell/constants.h"
#include "game/table/view/point_sel_overlay.h"

namespace {

using engine::TouchPhase;
using tv::Game;

// Opens the strike point, pause and result overlays over a started practice game, presses their
// buttons by touch, and checks the settings, events, music and pixels that follow. find walks the
// display tree depth first and returns the first visible object with the id, or null, so a hidden
// button counts as absent. Opened's ok and cancel dereference that result and may be called only
// while the buttons show. The chosen dot travels through the app's shared xOffsetPercent to the
// next strike, which sets it back to 0. The last test uses no overlay and pockets the cue ball.
engine::DisplayObject* find(engine::Group& g, const std::string& id) {
  for (const auto& c : g.children()) {
    if (c->id == id && c->isEffectivelyVisible()) return c.get();
    if (c->isGroup())
      if (auto* f = find(static_cast<engine::Group&>(*c), id)) return f;
  }
  return nullptr;
}

struct Opened : Game {
  double cx = app->g().W / 2.0, cy = app->g().H / 2.0;
  game::PointSelOverlay* overlay = nullptr;
  explicit Opened(const nlohmann::json& params = nlohmann::json::object()) {
    engine::OverlayOptions o;
    o.params = params;
    engine.scenes().showOverlay("pointSelOverlay", o);
    frames(2);
    // static_cast checks nothing, so the scene name must be that of the overlay opened above.
    overlay = static_cast<game::PointSelOverlay*>(engine.scenes().scene("pointSelOverlay"));
  }
  engine::DisplayObject& ok() { return *find(engine.stage().root(), "ok"); }
  engine::DisplayObject& cancel() { return *find(engine.stage().root(), "cancel"); }
};

TEST(StrikePoint, DotSetsTheOffsetForOneStrikeOnly) {
  Opened g;
  // Only the sideways distance counts, as a share of the radius: -30 / 100 = -0.3. The 10 units
  // down do not change it.
  g.tap(g.cx - 30, g.cy + 10);
  EXPECT_NEAR(g.overlay->dotOffset(), -0.3, 1e-12);
  g.tap(g.cx + 150, g.cy);  // outside the 100-unit circle: the dot stays
  EXPECT_NEAR(g.overlay->dotOffset(), -0.3, 1e-12);
  g.press(g.ok());
  EXPECT_NEAR(g.app->g().xOffsetPercent, -0.3, 1e-12);
  // Half a second for the overlay to close, since the slide below must reach the table.
  g.frames(30);
  EXPECT_EQ(g.engine.scenes().overlayName(), "");
  auto& p = g.practice();
  g.slide(p.sliderLeft() + 0.5 * p.sliderWidth());
  EXPECT_EQ(p.userShots, 1);
  EXPECT_EQ(g.app->g().xOffsetPercent, 0) << "the strike uses it and clears it";
}

TEST(StrikePoint, DragFromTheBallOntoOkDoesNotConfirmCancelKeepsTheDot) {
  Opened g;
  const auto b = g.ok().contentBounds();
  // 20 across and 90 down is about 92 from the centre, within the 100-unit radius, so the touch
  // sets the dot, at 20 / 100 = 0.2.
  g.touch(TouchPhase::Began, g.cx + 20, g.cy + 90);  // on the white ball, above the 104-unit line
  g.touch(TouchPhase::Moved, b.x + b.width / 2, b.y + b.height / 2);
  // The release lies over OK, but the touch began on the ball, so the overlay must stay open.
  g.touch(TouchPhase::Ended, b.x + b.width / 2, b.y + b.height / 2);
  EXPECT_EQ(g.engine.scenes().overlayName(), "pointSelOverlay");
  g.press(g.cancel());
  EXPECT_NEAR(g.app->g().xOffsetPercent, 0.2, 1e-12) << "cancel also takes the dot";
}

TEST(StrikePoint, GuidedModeTakesOneDragThenOnlyOk) {
  Opened g(nlohmann::json{{"mode", "tutorialMode"}});
  int hidden = 0;
  g.engine.events().addListener("psOverlayHide", [&](const nlohmann::json&) { ++hidden; });
  // The guided steps run in order, ball and then OK. Pressed too early, OK raises no event and
  // closes nothing.
  g.press(g.ok());
  EXPECT_EQ(hidden, 0) << "OK is not yet the step";
  EXPECT_EQ(g.engine.scenes().overlayName(), "pointSelOverlay");
  g.tap(g.cx + 40, g.cy);
  // Were this tap taken, the offset would be -0.4 instead of 0.4.
  g.tap(g.cx - 40, g.cy);  // after the first drag the ball is ignored
  EXPECT_NEAR(g.overlay->dotOffset(), 0.4, 1e-12);
  g.press(g.cancel());
  EXPECT_EQ(g.engine.scenes().overlayName(), "pointSelOverlay") << "cancel does nothing when guided";
  g.press(g.ok());
  EXPECT_EQ(hidden, 1);
  EXPECT_NEAR(g.app->g().xOffsetPercent, 0.4, 1e-12);
}

// Brightness (R+G+B) of the content point (x, y) in a software screenshot.
int brightnessAt(Game& g, const std::string& png, double x, double y) {
  engine::saveScreenshot(g.engine.stage(), png);
  SDL_Surface* raw = IMG_Load(png.c_str());
  EXPECT_NE(raw, nullptr) << png;
  // EXPECT_NE does not leave the function, so a failed load has to return here before raw is used.
  // -1 cannot be a real brightness, which runs from 0 to 765.
  if (raw == nullptr) return -1;
  // With the bytes in the fixed order R, G, B, A, the pixel can be read whatever format the image
  // was loaded in.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  const auto& lb = g.engine.stage().letterbox();
  const int px = static_cast<int>(x * lb.scale + lb.offsetX), py = static_cast<int>(y * lb.scale + lb.offsetY);
  // Rows are stepped by pitch, their length in bytes, which may be more than width * 4.
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + py * s->pitch + px * 4;
  // Summed before s is freed, because p points into its pixels.
  const int v = p[0] + p[1] + p[2];
  SDL_FreeSurface(s);
  return v;
}

// The guide dims the screen but for a round hole: over the ball first, over
// OK once the dot has been dragged. Compared with the plain overlay, what is
// in the hole is as bright and what is outside it darker.
TEST(StrikePoint, GuideHoleLightsTheBallThenOk) {
  tv::TempDir tmp;
  const std::string png = (tmp.path / "shot.png").string();
  double okX = 0, okY = 0, ballX = 0, ballY = 0;
  int plainBall = 0, plainOk = 0;
  {
    // The block ends the plain game before the guided one starts and keeps only points and
    // brightness values. Both games use the same screen size, so the points hold for the second
    // one too.
    Opened plain;
    const auto okB = plain.ok().contentBounds();
    okX = okB.x + okB.width / 2;
    okY = okB.y + okB.height / 2;
    ballX = plain.cx - 12;  // in the small hole, off the dot
    ballY = plain.cy - 12;
    plainBall = brightnessAt(plain, png, ballX, ballY);
    plainOk = brightnessAt(plain, png, okX, okY);
  }

  Opened g(nlohmann::json{{"mode", "tutorialMode"}});
  nlohmann::json d;
  g.overlay->dumpState(d);
  EXPECT_NEAR(d["hole"]["x"].get<double>(), g.cx, 1e-9);
  EXPECT_NEAR(d["hole"]["y"].get<double>(), g.cy, 1e-9);
  EXPECT_NEAR(d["hole"]["scaleX"].get<double>(), 0.4, 1e-12);
  EXPECT_NEAR(brightnessAt(g, png, ballX, ballY), plainBall, 6) << "the ball shows through the hole";
  EXPECT_LT(brightnessAt(g, png, okX, okY), plainOk * 0.7) << "OK is dimmed at first";
  // Set to a path, the variable keeps a picture to look at; it takes no part in the checks.
  if (const char* keep = std::getenv("KEEP_GUIDE_SHOT_BEFORE")) engine::saveScreenshot(g.engine.stage(), keep);

  g.tap(g.cx + 40, g.cy);
  g.frames(1);
  // A new object, so that no value of the first dump can pass for one of the second.
  d = nlohmann::json::object();
  g.overlay->dumpState(d);
  EXPECT_NEAR(d["hole"]["x"].get<double>(), okX, 1e-9);
  EXPECT_NEAR(d["hole"]["y"].get<double>(), okY, 1e-9);
  EXPECT_NEAR(d["hole"]["scaleX"].get<double>(), 0.6, 1e-12);
  EXPECT_NEAR(brightnessAt(g, png, okX, okY), plainOk, 6) << "OK shows through the hole";
  EXPECT_LT(brightnessAt(g, png, ballX, ballY), plainBall * 0.7) << "the ball is dimmed now";
  if (const char* keep = std::getenv("KEEP_GUIDE_SHOT")) engine::saveScreenshot(g.engine.stage(), keep);
}

// The visible object under `g` that `pick` accepts.
template <class Pick>
engine::DisplayObject* findBy(engine::Group& g, Pick pick) {
  for (const auto& c : g.children()) {
    // A hidden object is passed over with all its children. A visible parent is tested before its
    // children, so a pick that also accepts groups may return one of those first.
    if (!c->isEffectivelyVisible()) continue;
    if (pick(*c)) return c.get();
    if (c->isGroup())
      if (auto* f = findBy(static_cast<engine::Group&>(*c), pick)) return f;
  }
  return nullptr;
}

// The guide's text must be readable on a phone-shaped screen, and its arrow
// must point at OK once the dot has been dragged.
TEST(StrikePoint, GuideTextStaysOnScreenAndTheArrowPointsAtOkAfterTheDrag) {
  Opened g(nlohmann::json{{"mode", "tutorialMode"}});
  engine::Group& view = *g.overlay->view();
  // This lambda and the next search anew at each call, so after the drag they return what is shown
  // then.
  auto guideText = [&] {
    return static_cast<engine::Text*>(findBy(view, [](engine::DisplayObject& o) {
      auto* t = dynamic_cast<engine::Text*>(&o);
      // The overlay's title is a Text as well and is told apart by its wording.
      return t != nullptr && t->text() != "Select Strike Point";
    }));
  };
  auto arrow = [&] {
    return findBy(view, [](engine::DisplayObject& o) {
      auto* s = dynamic_cast<engine::Sprite*>(&o);
      return s != nullptr && s->sequence() == "arrow";
    });
  };
  const engine::Rect screen{0, 0, double(g.app->g().W), double(g.app->g().H)};
  auto onScreen = [&](const engine::Rect& r) {
    return r.x >= screen.x && r.y >= screen.y && r.x + r.width <= screen.width && r.y + r.height <= screen.height;
  };
  ASSERT_NE(guideText(), nullptr);
  ASSERT_NE(arrow(), nullptr);
  EXPECT_EQ(guideText()->text(), "The red circle is striking point, drag it to anywhere you want!");
  EXPECT_TRUE(onScreen(guideText()->contentBounds())) << "the first guide text is cut off";

  g.tap(g.cx + 40, g.cy);
  ASSERT_NE(guideText(), nullptr);
  EXPECT_EQ(guideText()->text(), "Tap this button to confirm!");
  // y grows downwards, so y + height is a bottom edge. Text, arrow and OK must stack in that
  // order, with the arrow's bottom at most 25 units above the top of OK.
  const auto t = guideText()->contentBounds(), a = arrow()->contentBounds(), ok = g.ok().contentBounds();
  EXPECT_TRUE(onScreen(t));
  EXPECT_EQ(arrow()->rotation(), -90);
  EXPECT_NEAR(a.x + a.width / 2, ok.x + ok.width / 2, 1e-6) << "the arrow stands over OK";
  EXPECT_LE(a.y + a.height, ok.y) << "above OK";
  EXPECT_GE(a.y + a.height, ok.y - 25) << "just above OK";
  EXPECT_LE(t.y + t.height, a.y) << "the text above the arrow";
}

TEST(PauseOverlay, ReplayHiddenOnlyForTheTutorialSoundSwitchStartsTheGameMusic) {
  Game g;
  // Sound is off and the channel stopped before the overlay opens, so the icon starts as soundOff
  // and music found playing later comes from the switch.
  g.app->g().existData.isSoundOn = false;
  g.engine.audio().stop(game::MUSIC_CHANNEL);
  engine::OverlayOptions o;
  o.params = {{"mode", "tutorialMode"}};
  g.engine.scenes().showOverlay("pauseScene", o);
  g.frames(2);
  EXPECT_EQ(find(g.engine.stage().root(), "replay"), nullptr);
  g.engine.scenes().hideOverlay();
  // Opened again without the mode parameter, the overlay shows the replay button.
  g.engine.scenes().showOverlay("pauseScene");
  g.frames(2);
  EXPECT_NE(find(g.engine.stage().root(), "replay"), nullptr);
  auto* sound = static_cast<engine::Sprite*>(find(g.engine.stage().root(), "sound"));
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->sequence(), "soundOff");
  ASSERT_FALSE(g.engine.audio().isActive(game::MUSIC_CHANNEL));
  g.press(*sound);
  EXPECT_EQ(sound->sequence(), "soundOn");
  EXPECT_TRUE(g.app->g().existData.isSoundOn);
  EXPECT_TRUE(g.engine.audio().isPlaying(game::MUSIC_CHANNEL));
  // The second press pauses the channel and does not stop it.
  g.press(*sound);
  EXPECT_FALSE(g.app->g().existData.isSoundOn);
  EXPECT_TRUE(g.engine.audio().isPaused(game::MUSIC_CHANNEL));
}

TEST(ResultOverlays, PlaceholdersWithoutParametersAndTheTotalsLine) {
  Game g;
  g.app->g().existData.totalWin = 4;
  g.app->g().existData.totalLose = 2;
  // Accuracy, cues and time come from the parameters and fall back to dashes or zeros without
  // them; the totals come from existData, hence 4/2.
  g.engine.scenes().showOverlay("loseOverlay");
  g.frames(2);
  auto* lose = static_cast<game::ResultOverlay*>(g.engine.scenes().scene("loseOverlay"));
  EXPECT_EQ(lose->lines(), (std::vector<std::string>{"Your Accuracy: 00.00%", "Your Total Cue: --", "Time: --:--:--",
                                                     "WINs/LOSEs: 4/2"}));
  engine::OverlayOptions o;
  o.params = {{"accuracy", "75.00"}, {"totalCues", 20}, {"time", "00:03:10"}};
  g.engine.scenes().showOverlay("winOverlay", o);
  g.frames(2);
  auto* win = static_cast<game::ResultOverlay*>(g.engine.scenes().scene("winOverlay"));
  // Over the practice table: three lines, no totals.
  EXPECT_EQ(win->lines(), (std::vector<std::string>{"Your Accuracy: 75.00%", "Total Cue: 20", "Time: 00:03:10"}));
}

TEST(PracticeScratch, PocketedCueBallCostsOnlyThePlacement) {
  Game g;
  auto& p = g.practice();
  const auto& top = p.geometry().pocket(3).centre;
  // 40 added to y puts the ball straight below the pocket's centre.
  p.table().placeCueBall({top.x, top.y + 40});
  p.resetCue();
  p.setCueAngle(90);  // stick below the ball: the shot goes straight up into the pocket
  g.frames(1);
  g.slide(p.sliderLeft() + 0.3 * p.sliderWidth());
  // The foul is settled when the shot ends, so the checks wait until the table takes touches
  // again.
  g.untilRest();
  EXPECT_EQ(p.getRemainingCue(), 1);
  EXPECT_EQ(p.score(), 0);
  EXPECT_FALSE(p.isFoul) << "cleared at the end of the shot";
  EXPECT_TRUE(p.table().isFindingPlace()) << "the next shot starts from a spot the player chooses";
  // The pocketed ball is back at its starting spot. Until the player has placed it, the placing
  // group is shown and the cue and hint are not.
  EXPECT_NEAR(p.table().ball(0)->position.x, p.geometry().cueStart.x, 1e-3);
  EXPECT_TRUE(p.placeGroup()->isVisible());
  EXPECT_FALSE(p.cueGroup()->isVisible());
  EXPECT_FALSE(p.showHint);
  g.frames(10);  // the text fades in
  // find skips hidden objects, so a result here also proves that the text is shown.
  auto* foul = find(*p.view(), "foulText");
  ASSERT_NE(foul, nullptr);
  EXPECT_EQ(static_cast<engine::Text*>(foul)->text(), "You fouled!");
  EXPECT_EQ(p.ballSprite(0)->alpha(), 1) << "respotted and shown again";
}

}  // namespace
