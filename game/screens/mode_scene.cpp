/*
 * Builds the mode selection screen, animates its four buttons in and stores the table and bot
 * choices in the saved record. The create step places everything and parks the buttons beyond the
 * right edge; each completed show flies them to the positions kept in `restX_`, and the end of a
 * hide parks them again. Taps go through `direct`, which starts one scene change per showing, or
 * `openPractice`, which raises an overlay and notes it in `modeState_` for the back key. The
 * choice pills write to the record, and `lightChoices` redraws them from it, so the record decides
 * which pill is lit.
 */
#include "game/screens/mode_scene.h"

#include <algorithm>

#include "engine/backend/engine.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "engine/display/text.h"
#include "engine/ui/button.h"
#include "engine/display/tween_props.h"
#include "game/screens/choice_pill.h"
#include "game/shell/screen_kit.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"
#include "game/shell/paint.h"
#include "game/shell/screen_fill.h"

namespace game {

namespace {

// Shared by the fly-in and the settling tween, so one cancel stops both stages on all four
// buttons.
constexpr const char* kEntranceTag = "modeScene.entrance";

// `w` and `h` are the box the sprite is fitted into, not its final size.
struct ModeButton {
  const char* id;
  const char* sequence;
  double w, h;
};
// The order matters: create binds the tap actions by index, and this order is also the
// top-to-bottom and fly-in order. The loop there and the arrays `buttons_` and `restX_` are sized
// for four entries.
constexpr ModeButton kButtons[] = {{"eightBall", "eightBall", 166, 32},
                                   {"nightBall", "nightBall", 166, 32},
                                   {"arcade", "arcade", 164, 32},
                                   {"practice", "practice", 164, 32}};

// `member` picks the field of the saved record and `value` is the string stored in it; `text` is
// the label on the pill.
struct ChoiceDef {
  const char* member;
  const char* value;
  const char* text;
  const char* id;
};
// "classic" here and "easy" below must match the fallbacks in `lightChoices`, or nothing is lit
// for a record without a choice.
constexpr ChoiceDef kTableChoices[] = {{"tablePhysics", "classic", "CLASSIC", "tableClassic"},
                                       {"tablePhysics", "pro", "PRO", "tablePro"}};
constexpr ChoiceDef kLevelChoices[] = {{"botLevel", "easy", "EASY", "levelEasy"},
                                       {"botLevel", "normal", "NORMAL", "levelNormal"},
                                       {"botLevel", "hard", "HARD", "levelHard"}};

}  // namespace

// Sorting the sides first makes the result the same in portrait and landscape. 1920x1080 gives
// 3840 > 3240, so wide; 1024x768 gives 2048 against 2304, then 5120 < 5376, so pad.
std::string modeBackgroundFor(int pxW, int pxH) {
  const long longSide = std::max(pxW, pxH), shortSide = std::min(pxW, pxH);
  // In integers: ratio > 1.5 is 2 long > 3 short, ratio < 1.4 is 5 long < 7 short.
  if (2 * longSide > 3 * shortSide) return "IMG/modeBGWide.jpg";
  if (5 * longSide < 7 * shortSide) return "IMG/modeBGPad.jpg";
  // Both limits belong here: 960x640 is exactly 1.5, and 1920 > 1920 fails, as does 4800 < 4480.
  return "IMG/modeBGNormal.jpg";
}

void ModeScene::create(const engine::SceneEvent& e) {
  engine::Engine& eng = app_.engine();
  const Globals& g = app_.g();
  const AssetCatalogue& c = app_.catalogue();
  engine::Group& view = *e.view;
  const double W = g.W, H = g.H;

  background_ = modeBackgroundFor(eng.stage().pixelWidth(), eng.stage().pixelHeight());
  auto* bg = view.make<engine::Image>(eng.assets().image(background_));
  coverScreen(*bg, eng.stage());

  auto* title = addSprite(view, c.gameSheet, c.gameSequenceData, "modeTitle");
  title->id = "modeTitle";
  title->setPosition(W / 2, 40);

  // A column at the right, under the title.
  const double x = W - 105, top = H / 2 - 54, step = 48;
  // With H at 320 the four rows lie at y 106, 154, 202 and 250. `restX_` keeps the goal position,
  // because `parkButtons` overwrites the sprite's own x.
  for (int i = 0; i < 4; ++i) {
    auto* b = addSprite(view, c.buttonSheet, c.buttonSequenceData, kButtons[i].sequence);
    b->id = kButtons[i].id;
    fitInside(*b, kButtons[i].w, kButtons[i].h);
    b->setPosition(x, top + i * step);
    restX_[static_cast<std::size_t>(i)] = x;
    buttons_[static_cast<std::size_t>(i)] = b;
  }
  // The two table scenes also restart the music; the arcade stage list and the practice overlay
  // leave it as it is.
  makeSpriteButton(*buttons_[0], [this] { direct("gameScene", true); });
  makeSpriteButton(*buttons_[1], [this] { direct("gameScene2", true); });
  makeSpriteButton(*buttons_[2], [this] { direct("stageScene", false); });
  makeSpriteButton(*buttons_[3], [this] { openPractice(); });
  // Needs all four entries of `buttons_` filled, since it dereferences each one.
  parkButtons();
  buildChoices(view);

  auto* back = addSprite(view, c.buttonSheet, c.buttonSequenceData, "back");
  back->id = "back";
  back->setPosition(28, H - 28);
  makeSpriteButton(*back, [this] {
    app_.playSound(app_.catalogue().clickSFX);
    gotoSceneIfBuilt(app_, "menuScene", {engine::Effect::Fade, 500, {}});
  });
}

void ModeScene::buildChoices(engine::Group& view) {
  const Globals& g = app_.g();
  const double W = g.W, H = g.H;
  // Centred in the room left of the mode buttons, level with them.
  const double cx = (W - 210) / 2 + 10, top = H / 2 - 62;
  auto* panel = view.make<engine::RoundedRect>(250, 156, 12);
  panel->setPosition(cx, top + 72);
  panel->setFillColor(0, 0, 0, 0.35f);
  panel->setStrokeColor(1, 1, 1, 0.18f);
  panel->setStrokeWidth(1);
  panel->id = "choicePanel";
  auto heading = [&](const char* text, double y) { return makeChoiceHeading(app_, view, text, cx, y); };
  auto row = [&](const auto& defs, double y, double w) {
    // The first centre is half the row's width left of `cx`, plus half a pill. Two pills of 104
    // make a row of 216 with centres at `cx` - 56 and + 56; three of 72 make 232 with centres at -
    // 80, 0 and + 80. Both rows fit the panel's 250.
    const double n = static_cast<double>(std::size(defs)), gap = 8;
    double x = cx - (n * w + (n - 1) * gap) / 2 + w / 2;
    for (const ChoiceDef& c : defs) {
      // Copied into strings that the tap callback captures by value, so it doesn't depend on this
      // loop's variables.
      const std::string member = c.member, value = c.value;
      choices_.push_back({member, value, makeChoicePill(app_, view, c.text, c.id, w, x, y, [this, member, value] {
                            choose(member, value);
                          })});
      x += w + gap;
    }
  };
  heading("TABLE", top + 14);
  row(kTableChoices, top + 42, 104);
  heading("OPPONENT", top + 86);
  row(kLevelChoices, top + 114, 72);
  lightChoices();
}

void ModeScene::choose(const std::string& member, const std::string& value) {
  app_.playSound(app_.catalogue().clickSFX);
  SavedData& r = app_.g().existData;
  // Any member other than "tablePhysics" lands in `botLevel`.
  auto& slot = member == "tablePhysics" ? r.tablePhysics : r.botLevel;
  // An unset field differs from every value, so tapping the pill that is lit by default still
  // stores and saves it. Tapping a choice already stored skips the save.
  if (slot != value) {
    slot = value;
    app_.saveRecord();
  }
  lightChoices();
}

// Unset fields count as "classic" and "easy" for display; the record itself isn't changed here.
void ModeScene::lightChoices() {
  const SavedData& r = app_.g().existData;
  const std::string table = r.tablePhysics.value_or("classic"), level = r.botLevel.value_or("easy");
  for (Choice& c : choices_) lightChoicePill(c.button, c.value == (c.member == "tablePhysics" ? table : level));
}

void ModeScene::direct(const std::string& scene, bool restartMusic) {
  if (guard_) return;
  app_.playSound(app_.catalogue().clickSFX);
  // The guard is set after the change was accepted. If the scene isn't built, the function leaves
  // here and the buttons stay usable.
  if (!gotoSceneIfBuilt(app_, scene, {engine::Effect::Fade, 500, {}})) return;
  guard_ = true;
  if (restartMusic) restartMusicForTable(app_);
}

void ModeScene::openPractice() {
  app_.playSound(app_.catalogue().clickSFX);
  auto& scenes = app_.engine().scenes();
  // Checked before `modeState_` changes; otherwise the back key would try to close an overlay that
  // never opened.
  if (!scenes.isRegistered("ballNumOverlay")) return;
  modeState_ = "ballNumOverlay";
  scenes.showOverlay("ballNumOverlay", {engine::Effect::Fade, 300, true, {{"nextScene", "practice"}}});
}

bool ModeScene::onBack() {
  auto& scenes = app_.engine().scenes();
  if (modeState_ == "ballNumOverlay") {
    modeState_ = "normal";
    // The name check keeps the back key from hiding some other overlay that has taken its place.
    if (scenes.overlayName() == "ballNumOverlay") scenes.hideOverlay(engine::Effect::Fade, 300);
  } else {
    gotoSceneIfBuilt(app_, "menuScene", {engine::Effect::Fade, 500, {}});
  }
  return true;
}

// Running tweens are cancelled first, or they would pull the buttons back into view. A button
// drawn 166 wide on a screen 480 wide waits at x 646.
void ModeScene::parkButtons() {
  app_.engine().tweens().cancelTag(kEntranceTag);
  for (auto* b : buttons_) b->setX(app_.g().W + b->width() * b->xScale());
}

// Expects the buttons to be parked. The starts are 200 ms apart, at 0, 200, 400 and 600, and each
// button takes 200 ms to fly and 100 ms to settle, so the last one rests after about 900 ms.
void ModeScene::enter() {
  auto& tweens = app_.engine().tweens();
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    engine::Sprite* b = buttons_[i];
    const double rest = restX_[i];
    engine::TweenDef in;
    in.tag = kEntranceTag;
    in.timeMs = 200;
    in.delayMs = 200.0 * static_cast<double>(i);
    // Overshoot by 40 units, then settle.
    in.onComplete = [&tweens, b, rest] {
      engine::TweenDef settle;
      // Tagged like the first stage, so that parking or destroying the scene also stops a button
      // that is settling.
      settle.tag = kEntranceTag;
      settle.timeMs = 100;
      engine::tweenTo(tweens, *b, {{engine::Prop::X, rest}}, settle);
    };
    // With W at 480 the rest position is 375: the button runs to 335 and then returns to 375.
    engine::tweenTo(tweens, *b, {{engine::Prop::X, rest - 40}}, in);
  }
}

void ModeScene::show(const engine::SceneEvent& e) {
  if (e.phase != engine::ScenePhase::Did) return;
  backKey_.listen([this] { return onBack(); }, view()->liveness());
  // The record may have changed since the pills were last drawn.
  lightChoices();
  enter();
}

void ModeScene::hide(const engine::SceneEvent& e) {
  if (e.phase == engine::ScenePhase::Will) {
    // Stopped as the scene starts to leave, so a back press during the fade can't ask for a second
    // scene change.
    backKey_.stop();
    modeState_ = "normal";
  } else {
    // Released once the scene is gone, so that further taps during the 500 ms fade are still
    // ignored.
    guard_ = false;
    parkButtons();
  }
}

void ModeScene::destroy(const engine::SceneEvent& e) {
  backKey_.stop();
  // The tweens hold plain pointers to the buttons, so they are cancelled before the view is
  // emptied.
  app_.engine().tweens().cancelTag(kEntranceTag);
  app_.removeAll(*e.view);
}

void ModeScene::dumpState(nlohmann::json& out) const {
  out["background"] = background_;
  out["modeState"] = modeState_;
  out["guard"] = guard_;
  out["defaultPracticeMode"] = app_.g().defaultPracticeMode;
  out["defaultOLMode"] = app_.g().defaultOLMode;
  nlohmann::json xs = nlohmann::json::object();
  // Requires create to have run: the button pointers are null until then. Comparing `buttonX` with
  // `buttonRestX` tells whether a button has arrived.
  for (std::size_t i = 0; i < buttons_.size(); ++i) xs[buttons_[i]->id] = buttons_[i]->x();
  out["buttonX"] = xs;
  nlohmann::json rest = nlohmann::json::object();
  for (std::size_t i = 0; i < buttons_.size(); ++i) rest[buttons_[i]->id] = restX_[i];
  out["buttonRestX"] = rest;
  out["tablePhysics"] = app_.g().existData.tablePhysics.value_or("classic");
  out["botLevel"] = app_.g().existData.botLevel.value_or("easy");
}

}  // namespace game
