/*
 * Fills a scene's view anew on each opening and turns one tap into a rack size and a scene change.
 * The opening event supplies nextScene_, and that one string decides the title, whether the table
 * row is built, which global takes the rack size, what happens to the music and which scene
 * follows. A tap on a rack ends in choose, which leaves the overlay; a tap on a table pill writes
 * the saved record, relights the row and stays. The pill list points into the view, so both are
 * emptied together before a rebuild.
 */
#include "game/screens/ball_num_overlay.h"

#include "engine/backend/engine.h"
#include "engine/display/shapes.h"
#include "engine/display/text.h"
#include "game/shell/screen_kit.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"

namespace game {

std::string ballNumTitleFor(const std::string& nextScene) {
  return nextScene == "practice" ? "PRACTICE MODE" : "VS MODE";
}

void BallNumOverlay::show(const engine::SceneEvent& e) {
  if (e.phase != engine::ScenePhase::Will) return;
  // The type is checked before the value is read, so params that are not an object, or a nextScene
  // that is not a string, give "online" instead of throwing.
  nextScene_ = e.params.is_object() && e.params.contains("nextScene") && e.params["nextScene"].is_string()
                   ? e.params["nextScene"].get<std::string>()
                   : std::string("online");
  app_.removeAll(*e.view);
  e.view->removeAll();
  // The list holds pointers to the pills of the previous build. It must be empty before build, or
  // a practice opening, which adds no pills, would keep the old ones and report a table model in
  // dumpState.
  tableChoice_.clear();
  build(*e.view);
}

void BallNumOverlay::build(engine::Group& view) {
  engine::Engine& eng = app_.engine();
  const Globals& g = app_.g();
  const AssetCatalogue& c = app_.catalogue();
  const double W = g.W, H = g.H;

  // Twice the design size and centred, so it reaches half a screen past each edge and covers
  // displays wider or taller than W by H.
  auto* dim = view.make<engine::RectShape>(W * 2, H * 2);
  dim->setFillColor(0, 0, 0, 1);
  dim->setAlpha(0.9);
  dim->setPosition(W / 2, H / 2);

  const double panelY = H / 2 + 22;
  auto* panel = addSprite(view, c.gameSheet, c.gameSequenceData, "popup");
  panel->id = "popup";
  panel->setPosition(W / 2, panelY);

  engine::TextDef t;
  t.text = ballNumTitleFor(nextScene_);
  t.font = g.customFont;
  t.fontSize = 36;
  t.align = engine::TextAlign::Center;
  title_ = view.make<engine::Text>(eng.assets(), t);
  title_->id = "ballNumTitle";
  title_->setPosition(W / 2, panelY - panel->height() / 2 - 24);

  auto* eight = addSprite(view, c.buttonSheet, c.buttonSequenceData, "8ballOL");
  eight->id = "8ball";
  eight->setPosition(W / 2 - 80, panelY);
  // The number passed on is the count of object balls in the rack: 15 here, 9 for the other
  // button.
  makeSpriteButton(*eight, [this] { choose(15); });
  auto* nine = addSprite(view, c.buttonSheet, c.buttonSequenceData, "9ballOL");
  nine->id = "9ball";
  nine->setPosition(W / 2 + 80, panelY);
  makeSpriteButton(*nine, [this] { choose(9); });

  auto* close = addSprite(view, c.gameSheet, c.gameSequenceData, "close");
  close->id = "close";
  sizeTo(*close, 34, 34);
  // The button's centre lies 8 inside the panel's corner; being 34 wide, it sticks out 9 past both
  // edges.
  close->setPosition(W / 2 - panel->width() / 2 + 8, panelY - panel->height() / 2 + 8);
  makeSpriteButton(*close, [this] { app_.engine().scenes().hideOverlay(engine::Effect::Fade, 300); });
  // Under the two racks, inside the panel.
  if (nextScene_ != "practice") buildTableChoice(view, panelY + panel->height() / 2 - 30);
}

void BallNumOverlay::buildTableChoice(engine::Group& view, double y) {
  const double W = app_.g().W, w = 96, gap = 8;
  // The heading and the two pills, centred together.
  engine::Text* heading = makeChoiceHeading(app_, view, "TABLE", 0, y);
  heading->id = "olTableHeading";
  // Three gaps: two between heading and first pill, one between the pills. With a heading 60 wide
  // the row is 60 + 24 + 192 = 276, so left is W / 2 - 138 and the pill centres fall at left + 124
  // and left + 228. The heading has to exist first, since its measured width sets the row; that is
  // why it is made at x 0 and moved afterwards.
  const double hw = heading->contentBounds().width, left = W / 2 - (hw + 3 * gap + 2 * w) / 2;
  heading->setX(left + hw / 2);
  const std::pair<const char*, const char*> models[] = {{"classic", "CLASSIC"}, {"pro", "PRO"}};
  double x = left + hw + 2 * gap + w / 2;
  for (const auto& [model, text] : models) {
    // The callback captures its own copy of the name, as it runs long after this loop has ended.
    const std::string m = model;
    tableChoice_.emplace_back(m, makeChoicePill(app_, view, text, m == "pro" ? "tablePro" : "tableClassic", w, x, y,
                                                [this, m] { chooseTable(m); }));
    x += w + gap;
  }
  lightTableChoice();
}

void BallNumOverlay::chooseTable(const std::string& model) {
  app_.playSound(app_.catalogue().clickSFX);
  auto& slot = app_.g().existData.tablePhysics;
  // An old record without the member plays classic, and stays as it was
  // until the player picks the other table.
  if (slot.value_or("classic") != model) {
    slot = model;
    app_.saveRecord();
  }
  lightTableChoice();
}

void BallNumOverlay::lightTableChoice() {
  // Each pill is compared with the same value, so lighting one also unlights the other. A record
  // without the member lights "classic".
  const std::string chosen = app_.g().existData.tablePhysics.value_or("classic");
  for (const auto& [model, pill] : tableChoice_) lightChoicePill(pill, model == chosen);
}

void BallNumOverlay::choose(int balls) {
  Globals& g = app_.g();
  const bool online = nextScene_ != "practice";
  (online ? g.defaultOLMode : g.defaultPracticeMode) = balls;
  const std::string target = online ? "gameScene4" : "practiceScene";
  auto& scenes = app_.engine().scenes();
  if (!scenes.isRegistered(target)) {
    // That table is not built yet: the choice is kept, the overlay closes
    // and the app stays on the scene below; the music is left alone.
    gotoSceneIfBuilt(app_, target, {});
    app_.playSound(app_.catalogue().clickSFX);
    scenes.hideOverlay(engine::Effect::Fade, 300);
    return;
  }
  if (online) {
    // Online only silences the menu music, over the same 500 ms as the scene's fade. With the
    // sound off there is nothing to fade.
    if (g.existData.isSoundOn) app_.engine().audio().fadeOut(MUSIC_CHANNEL, 500);
  } else {
    // Fade out, then the in-game music; nothing when the sound is off.
    restartMusicForTable(app_);
  }
  // Play the click before the scene change: the overlay's view goes with it.
  app_.playSound(app_.catalogue().clickSFX);
  scenes.gotoScene(target, {engine::Effect::Fade, 500, {}});
}

void BallNumOverlay::destroy(const engine::SceneEvent& e) { app_.removeAll(*e.view); }

void BallNumOverlay::dumpState(nlohmann::json& out) const {
  out["nextScene"] = nextScene_;
  out["title"] = title_ ? title_->text() : "";
  // The row exists only for an online opening, so a practice dump has no tablePhysics entry.
  if (!tableChoice_.empty()) out["tablePhysics"] = app_.g().existData.tablePhysics.value_or("classic");
}

}  // namespace game
