/*
 * Shows the statistics after a game, with `win_` selecting the winning or losing wording. The
 * contents are rebuilt at each showing and laid out from top to bottom: title, panel, heading,
 * lines, then the two buttons, each placed from the measured size of what came before. A win whose
 * parent is "practiceScene" drops the title and the win/lose tally. Show fades the music out, and
 * both buttons start a track again through `musicSwitch` before they change scene.
 */
#include "game/screens/result_overlay.h"

#include <algorithm>

#include "engine/backend/engine.h"
#include "engine/display/text.h"
#include "game/shell/overlay_parts.h"
#include "game/shell/screen_kit.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"
#include "game/shell/paint.h"

namespace game {

namespace {
constexpr double kButtonGap = 20;  // between replay and back
constexpr double kPanelRim = 20;   // the popup's border and its margin
// Strings come back without quotes and other values as JSON text, so a number 12 gives "12". The
// `contains` test must precede the lookup, as indexing a const object with a missing key is
// undefined.
std::string param(const nlohmann::json& p, const char* key, const char* placeholder) {
  if (!p.is_object() || !p.contains(key) || p[key].is_null()) return placeholder;
  const auto& v = p[key];
  return v.is_string() ? v.get<std::string>() : v.dump();
}
}  // namespace

void ResultOverlay::show(const engine::SceneEvent& e) {
  if (e.phase != engine::ScenePhase::Will) return;
  engine::Engine& eng = app_.engine();
  const Globals& g = app_.g();
  parent_ = e.parent;
  // Applies to wins alone; a loss keeps its title and tally whatever the parent.
  const bool practice = win_ && parent_ == "practiceScene";
  if (content_ != nullptr) e.view->remove(content_);
  content_ = e.view->make<engine::Group>();
  const double W = g.W;
  // Whatever the sound setting: the game music makes way for the overlay.
  eng.audio().fadeOut(MUSIC_CHANNEL, 500);
  touchBlocker(app_, *content_, 0.8);
  titleShown_ = !practice;
  double top = 40;
  if (titleShown_) {
    auto* title = sheetSprite(app_, *content_, win_ ? "youWin" : "youLose");
    title->setPosition(W / 2, 34);
    // `top` is the panel's upper edge. A title 40 high centred at 34 ends at 54, which puts the
    // panel at 60.
    top = 34 + title->height() / 2 + 6;
  } else {
    top = 10;
  }
  auto* panel = sheetSprite(app_, *content_, "popup");
  panel->setPosition(W / 2, top + panel->height() / 2);
  engine::TextDef hd;
  hd.text = "STATISTICS";
  hd.font = g.customFont;
  hd.fontSize = 22;
  hd.align = engine::TextAlign::Center;
  auto* head = content_->make<engine::Text>(eng.assets(), hd);
  paintGold(*head);
  head->setPosition(W / 2, panel->y() - panel->height() / 2 + 28);
  // Emptied because show can run again; the strings stay in the member afterwards for `dumpState`.
  lines_.clear();
  lines_.push_back("Your Accuracy: " + param(e.params, "accuracy", "00.00") + "%");
  lines_.push_back(std::string(win_ ? "Total Cue: " : "Your Total Cue: ") + param(e.params, "totalCues", "--"));
  lines_.push_back("Time: " + param(e.params, "time", "--:--:--"));
  if (!practice)
    lines_.push_back("WINs/LOSEs: " + std::to_string(g.existData.totalWin) + "/" +
                     std::to_string(g.existData.totalLose));
  // Three lines at 30 span 60 units and four at 24 span 72, so the extra tally line takes little
  // more height.
  const double spacing = practice ? 30 : 24;
  double y = head->y() + 30;
  for (const std::string& l : lines_) {
    engine::TextDef d;
    d.text = l;
    d.font = g.customFont;
    d.fontSize = 18;
    auto* t = content_->make<engine::Text>(eng.assets(), d);
    paintGold(*t);
    // Anchored at the left edge, so lines of different length start at the same x, 40 units inside
    // the panel.
    t->setAnchor(0, 0.5);
    t->setPosition(W / 2 - panel->width() / 2 + 40, y);
    y += spacing;
  }
  const double by = panel->y() + panel->height() / 2 - 24;
  auto* replay = sheetSprite(app_, *content_, "replay");
  replay->id = "replay";
  // A copy for the callback, independent of later changes to `parent_`.
  const std::string current = parent_;
  pressable(
      app_, *replay,
      [this, &eng, current] {
        musicSwitch(false);
        engine::GotoOptions o;
        o.effect = engine::Effect::Fade;
        o.timeMs = 300;
        o.params = {{"nextScene", current}};
        eng.scenes().gotoScene("composerCanvas", o);
      },
      false);
  auto* back = sheetSprite(app_, *content_, "backToMenu");
  back->id = "backToMenu";
  // The pair centred on the panel, a gap apart, and inside its rim: the two
  // labels differ in width, so fixed centres put the longer one on the border.
  const double pair = replay->width() + kButtonGap + back->width();
  // Shrinks the pair when it is too wide and never enlarges it. Buttons of 100 and 160 with the
  // gap make 280; a panel 300 wide leaves 260, so the scale is about 0.93.
  const double k = std::min(1.0, (panel->width() - 2 * kPanelRim) / pair);
  replay->setScale(k, k);
  back->setScale(k, k);
  // Touch-sized buttons: their bottoms a little above the rim.
  const double rowY = std::min(by, panel->y() + panel->height() / 2 - kPanelRim - 4 - k * replay->height() / 2);
  // Each centre is half the pair's width out from the middle, less half the button. Unscaled, 100
  // and 160 give offsets of -90 and +60, so the outer edges lie at -140 and +140 with 20 between
  // the buttons. The gap shrinks with the scale too.
  replay->setPosition(W / 2 - k * (pair / 2 - replay->width() / 2), rowY);
  back->setPosition(W / 2 + k * (pair / 2 - back->width() / 2), rowY);
  pressable(
      app_, *back,
      [this, &eng] {
        musicSwitch(true);
        // The overlay is told to hide before the scene under it is replaced.
        eng.scenes().hideOverlay(engine::Effect::Fade, 300);
        engine::GotoOptions o;
        o.effect = engine::Effect::Fade;
        o.timeMs = 500;
        // Mode selection comes with the menus; until then the main menu.
        eng.scenes().gotoScene(eng.scenes().isRegistered("modeScene") ? "modeScene" : "menuScene", o);
      },
      false);
}

// True picks the menu track, for leaving the game; false picks the game track, for a replay.
void ResultOverlay::musicSwitch(bool menuMusic) {
  playMusicAfter(app_, menuMusic ? app_.catalogue().menuMusic : app_.catalogue().bgMusic);
}

void ResultOverlay::hide(const engine::SceneEvent&) {}

void ResultOverlay::destroy(const engine::SceneEvent& e) { app_.removeAll(*e.view); }

void ResultOverlay::dumpState(nlohmann::json& out) const {
  out["parent"] = parent_;
  out["titleShown"] = titleShown_;
  out["lines"] = lines_;
}

}  // namespace game
