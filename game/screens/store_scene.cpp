/*
 * Builds the store once and then changes it in place. Tapping a list tile leads to updatePage,
 * which reads the item's saved number, refills the page group and shows either the stick controls
 * or the level boxes. Paging only changes the number on show, while equipping and upgrading go
 * through the store logic, save the record when it changed and raise an alert where there is one.
 * The list, the fixed page parts and the wins text must exist before the first page is shown,
 * because updating touches them all.
 */
#include "game/screens/store_scene.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/backend/engine.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "engine/display/text.h"
#include "game/shell/screen_kit.h"
#include "game/screens/store_logic.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"
#include "game/shell/screen_fill.h"
#include "game/shell/fonts.h"

namespace game {

namespace {

constexpr double kTile = 99;
// Room kept under the last tile when the list is shrunk to fit the screen.
constexpr double kListBottomMargin = 6;
constexpr double kListLeft = 6;
constexpr double kBoxCorner = 12;  // the "empty" frame's rounded corner and rim

engine::Text* addText(App& app, engine::Group& parent, const std::string& text, const std::string& font, double size,
                      engine::TextAlign align = engine::TextAlign::Center) {
  engine::TextDef d;
  d.text = text;
  d.font = font;
  d.fontSize = size;
  d.align = align;
  return parent.make<engine::Text>(app.engine().assets(), d);
}

}  // namespace

// Three items from y 50 on a screen 320 tall get (320 - 6 - 50) / 3 = 88 units each; one item
// would keep the full 99. An empty list returns early to avoid dividing by zero.
double storeTilePitch(double screenH, double startY, int items) {
  if (items <= 0) return kTile;
  return std::min(kTile, (screenH - kListBottomMargin - startY) / items);
}

double clampStoreListY(double y, double startY, double listHeight, double screenH) {
  // A list 264 tall on a 320 screen would give 56, so the minimum picks the start of 50 and the
  // list stays put. One 300 tall may rise to 20. The minimum also keeps the lower bound from
  // passing the upper one, which std::clamp requires.
  const double top = std::min(startY, screenH - listHeight);  // bottom at the screen's bottom
  return std::clamp(y, top, startY);
}

void StoreScene::create(const engine::SceneEvent& e) {
  const Globals& g = app_.g();
  const AssetCatalogue& c = app_.catalogue();
  engine::Group& view = *e.view;
  const double W = g.W;

  // Full-screen colour with a thick border, at the screen's edges (letterbox
  // bands included).
  const engine::Rect screen = wholeScreen(app_.engine().stage());
  // Eight units smaller than the screen each way, which leaves room for the 8-unit border.
  auto* bg = view.make<engine::RectShape>(screen.width - 8, screen.height - 8);
  bg->setPosition(screen.x + screen.width / 2, screen.y + screen.height / 2);
  bg->id = "storeFrame";
  bg->setFillGradient(engine::Color{0.16f, 0.30f, 0.42f, 1}, engine::Color{0.07f, 0.14f, 0.22f, 1});
  bg->setStrokeColor(0.62f, 0.42f, 0.18f);
  bg->setStrokeWidth(8);

  // Must be set before the list is built and the page centred, as both use the pitch.
  tile_ = storeTilePitch(g.H, listStartY_, static_cast<int>(g.shopData.size()));
  buildList(view);

  // The page: everything right of the list.
  pageX_ = (kListLeft + tile_ + 20 + W) / 2;
  // Holds only what differs from item to item; updatePage empties and refills it, while the parts
  // from buildPageParts stay in the view.
  shopPage_ = view.make<engine::Group>();
  shopPage_->setAnchor(0, 0);
  buildPageParts(view);

  auto* back = addSprite(view, c.storeSheet, c.storeSequenceData, "buttonBack");
  back->id = "buttonBack";
  sizeTo(*back, 78, 42);
  back->setPosition(kListLeft + 41, 25);
  makeSpriteButton(*back, [this] {
    app_.playSound(app_.catalogue().clickSFX);
    gotoSceneIfBuilt(app_, "menuScene", {engine::Effect::SlideRight, 300, {}});
  });

  auto* box = addNineSlice(view, c.storeSheet, c.storeSequenceData, "empty", 120, 40, kBoxCorner);
  box->id = "winsBox";
  box->setPosition(W - 68, 26);
  winsBox_ = box;
  winsText_ = addText(app_, view, "WINs: 0", std::string(SYSTEM_FONT_BOLD), 18);
  winsText_->id = "winsText";
  winsText_->setPosition(W - 68, 26);

  // Comes last because it moves the list's pointer and toggles the page parts built above. The
  // store opens on the first item.
  updatePage(1);
  updateWins();
}

// Lays out one tile per shop item and wires two touch listeners: a tile's own, which tells a tap
// from a drag, and the list's, which does the dragging. They share dragFromY_ and dragAnchor_, and
// focus decides which of them gets the rest of a touch.
void StoreScene::buildList(engine::Group& view) {
  const Globals& g = app_.g();
  const AssetCatalogue& c = app_.catalogue();
  itemList_ = view.make<engine::Group>();
  itemList_->id = "itemList";
  itemList_->setPosition(0, listStartY_);
  const int n = static_cast<int>(g.shopData.size());
  listHeight_ = tile_ * n;
  engine::Group* list = itemList_;
  for (int i = 0; i < n; ++i) {
    const ShopItem& item = g.shopData[static_cast<std::size_t>(i)];
    auto* tile = list->make<engine::RoundedRect>(tile_ - 4, tile_ - 4, 10);
    tile->id = "item" + item.id;
    // Positions are relative to the list group, so tiles, icons and pointer move with it.
    tile->setPosition(kListLeft + tile_ / 2, tile_ / 2 + i * tile_);
    tile->setFillColor(0.93f, 0.86f, 0.70f);
    tile->setStrokeColor(0.45f, 0.28f, 0.10f);
    tile->setStrokeWidth(3);
    tiles_.push_back(tile);
    auto* icon = addSprite(*list, c.storeSheet, c.storeSequenceData, item.img);
    fitInside(*icon, item.iconWidth, item.iconHeight);
    icon->setPosition(tile->x(), tile->y());

    // Pages count from 1, the loop from 0.
    const int number = i + 1;
    // Whether this tile is being pressed. It is shared so that it outlives the loop pass and is
    // kept between calls of the listener.
    auto down = std::make_shared<bool>(false);
    engine::Shape* t = tile;
    tile->addTouchListener([this, t, number, down, list](const engine::TouchEvent& ev) {
      auto light = [t](bool dark) {
        dark ? t->setFillColor(0.47f, 0.43f, 0.35f) : t->setFillColor(0.93f, 0.86f, 0.70f);
      };
      switch (ev.phase) {
        case engine::TouchPhase::Began:
          *down = true;
          light(true);
          ev.setFocus(t);
          return true;
        case engine::TouchPhase::Moved:
          // Counts up or down alike: a touch begun at y 100 turns into a drag at 115 or at 85.
          if (*down && std::fabs(ev.y - ev.yStart) >= STORE_DRAG_HANDOFF) {
            // A vertical move: the list takes the touch over from here.
            *down = false;
            light(false);
            // The anchor is where the finger is now, not where it went down, so the list does not
            // jump by the distance already moved.
            dragFromY_ = list->y();
            dragAnchor_ = ev.y;
            ev.setFocus(list);
          }
          return true;
        case engine::TouchPhase::Ended:
        case engine::TouchPhase::Cancelled: {
          // Only a release on the same tile counts as a tap; sliding off it, a cancelled touch or
          // a touch passed on to the list opens nothing.
          const bool act = *down && ev.phase == engine::TouchPhase::Ended && t->containsContentPoint({ev.x, ev.y});
          *down = false;
          light(false);
          ev.setFocus(nullptr);
          if (act) {
            app_.playSound(app_.catalogue().clickSFX);
            updatePage(number);
          }
          return true;
        }
      }
      return true;
    });
  }
  // The list follows the finger once a tile has handed it the touch.
  list->addTouchListener([this](const engine::TouchEvent& ev) {
    switch (ev.phase) {
      case engine::TouchPhase::Began:
        // A touch that begins on the list itself needs the same two starting values a tile sets on
        // handing over.
        dragFromY_ = itemList_->y();
        dragAnchor_ = ev.y;
        ev.setFocus(itemList_);
        return true;
      case engine::TouchPhase::Moved:
        // Worked out from the drag's start rather than added up move by move, so the list follows
        // the finger again as soon as it comes back within the limits.
        moveListTo(dragFromY_ + (ev.y - dragAnchor_));
        return true;
      case engine::TouchPhase::Ended:
      case engine::TouchPhase::Cancelled:
        moveListTo(dragFromY_ + (ev.y - dragAnchor_));
        ev.setFocus(nullptr);
        return true;
    }
    return true;
  });

  pointer_ = addSprite(*list, c.storeSheet, c.storeSequenceData, "arrowShop");
  pointer_->id = "arrowShop";
  pointer_->setPosition(kListLeft + tile_ + 6, tile_ / 2);
}

// Both drag phases set the list's position through here, so the limits hold during the move and at
// its end.
void StoreScene::moveListTo(double y) { itemList_->setY(clampStoreListY(y, listStartY_, listHeight_, app_.g().H)); }

// Makes the parts that last as long as the view. They start with empty texts; updatePage decides
// which are visible, and showLevels fills in the level boxes.
void StoreScene::buildPageParts(engine::Group& view) {
  const Globals& g = app_.g();
  const AssetCatalogue& c = app_.catalogue();
  engine::Engine& eng = app_.engine();
  const double W = g.W, H = g.H, px = pageX_;
  const double rowY = H / 2 + 20;

  page_.currentLevelBox = addNineSlice(view, c.storeSheet, c.storeSequenceData, "empty", 120, 60, kBoxCorner);
  page_.nextLevelBox = addNineSlice(view, c.storeSheet, c.storeSequenceData, "empty", 120, 60, kBoxCorner);
  page_.currentLevelBox->id = "currentLevelBox";
  page_.nextLevelBox->id = "nextLevelBox";
  page_.currentLevelBox->setPosition(px - 90, rowY);
  page_.nextLevelBox->setPosition(px + 90, rowY);
  page_.currentLevelText = addText(app_, view, "", g.customFont, 15);
  page_.nextLevelText = addText(app_, view, "", g.customFont, 15);
  page_.currentLevelText->id = "currentLevelText";
  page_.nextLevelText->id = "nextLevelText";
  page_.currentLevelText->setPosition(px - 90, rowY);
  page_.nextLevelText->setPosition(px + 90, rowY);
  page_.upgradeArrow = view.make<engine::Image>(eng.assets().image("IMG/shareIMG/back.png"));
  page_.upgradeArrow->setPosition(px, rowY);
  // Mirrors the picture left to right.
  page_.upgradeArrow->setXScale(-1);
  page_.currentDescription = addText(app_, view, "", g.customFont, 13);
  page_.nextDescription = addText(app_, view, "", g.customFont, 13);
  page_.currentDescription->id = "currentDescription";
  page_.nextDescription->id = "nextDescription";
  page_.currentDescription->setPosition(px - 90, rowY + 48);
  page_.nextDescription->setPosition(px + 90, rowY + 48);

  page_.selectBtn = addSprite(view, c.storeSheet, c.storeSequenceData, "select");
  page_.selectBtn->id = "select";
  fitInside(*page_.selectBtn, 105, 54);
  page_.selectBtn->setPosition(W - 62, H - 36);
  makeSpriteButton(*page_.selectBtn, [this] {
    app_.playSound(app_.catalogue().clickSFX);
    equip();
  });
  page_.upgradeBtn = addSprite(view, c.storeSheet, c.storeSequenceData, "upgrade");
  page_.upgradeBtn->id = "upgrade";
  fitInside(*page_.upgradeBtn, 108, 57);
  // Same place as the select button; updatePage shows just one of the two at a time.
  page_.upgradeBtn->setPosition(W - 62, H - 36);
  makeSpriteButton(*page_.upgradeBtn, [this] {
    app_.playSound(app_.catalogue().clickSFX);
    upgrade();
  });

  page_.selectedIcon = addSprite(view, c.gameSheet, c.gameSequenceData, "ok");
  page_.selectedIcon->id = "selectedIcon";
  sizeTo(*page_.selectedIcon, 44, 44);
  page_.selectedIcon->setPosition(px + 60, rowY - 30);
  page_.lockIcon = addSprite(view, c.gameSheet, c.gameSequenceData, "lock");
  page_.lockIcon->id = "lockIcon";
  page_.lockIcon->setPosition(px, rowY);
}

// Switches to an item's page: clears the old content, loads the saved number, moves the pointer
// and then shows the stick or the upgrade layout. Also called for the item already shown, which
// brings a paged stick back to the equipped one.
void StoreScene::updatePage(int item) {
  const Globals& g = app_.g();
  const AssetCatalogue& c = app_.catalogue();
  // An item outside the shop table leaves the present page untouched.
  if (item < 1 || item > static_cast<int>(g.shopData.size())) return;
  const ShopItem& shopItem = g.shopData[static_cast<std::size_t>(item - 1)];
  currentItem_ = item;
  shopPage_->removeAll();
  // These pointed into the group just emptied. Those not refilled below must read as null, since
  // pageBy and dumpState test for that.
  page_.objIcon = nullptr;
  page_.objImg = page_.leftArrow = page_.rightArrow = nullptr;
  page_.objDescription = page_.currIdxTxt = nullptr;

  const double px = pageX_, rowY = g.H / 2 + 20;
  page_.objIcon = addSprite(*shopPage_, c.storeSheet, c.storeSequenceData, shopItem.img);
  page_.objIcon->id = "objIcon";
  fitInside(*page_.objIcon, shopItem.iconWidth, shopItem.iconHeight);
  page_.objIcon->setPosition(px, 42);
  page_.objDescription = addText(app_, *shopPage_, shopItem.description, g.customFont, 18);
  page_.objDescription->id = "objDescription";
  page_.objDescription->setPosition(px, 86);

  bool filled = false;
  SavedData& rec = app_.g().existData;
  // The number means the equipped stick on the stick page and the current level on an upgrade
  // page.
  currentIdx_ = purchaseElement(rec.purchasesData, item, filled);
  // Saves when the element was added just now, or when the record in memory has it but the file
  // does not.
  if (filled || savedRecordLacks(item)) app_.saveRecord();

  // Move the pointer beside the tile.
  pointerTile_ = item;
  // Centres on the tile: item 2 at a pitch of 88 gives 44 + 88 = 132.
  pointer_->setY(tile_ / 2 + (item - 1) * tile_);

  // The layout follows this flag, while paging, equipping and the dump test for item 1, so the
  // shop table must keep its stick item first and give the flag to that one alone.
  const bool stick = shopItem.hasArrows;
  for (engine::DisplayObject* o : std::initializer_list<engine::DisplayObject*>{
           page_.currentLevelBox, page_.nextLevelBox, page_.currentLevelText, page_.nextLevelText, page_.upgradeArrow,
           page_.currentDescription, page_.nextDescription, page_.upgradeBtn})
    o->setVisible(!stick);
  page_.selectBtn->setVisible(stick);
  // Both marks live in the view, not in the emptied group, so they would otherwise carry over from
  // the last page.
  page_.selectedIcon->setVisible(false);
  page_.lockIcon->setVisible(false);

  if (stick) {
    page_.objImg = addSprite(*shopPage_, c.cueSheet, c.cueSequenceData, "cue" + std::to_string(currentIdx_));
    page_.objImg->id = "objImg";
    page_.objImg->setScale(0.8, 0.8);
    page_.objImg->setRotation(-30);
    page_.objImg->setPosition(px, rowY);
    page_.leftArrow = addSprite(*shopPage_, c.gameSheet, c.gameSequenceData, "arrow");
    page_.leftArrow->id = "prev";
    page_.leftArrow->setPosition(px - 138, rowY);
    makeSpriteButton(*page_.leftArrow, [this] {
      app_.playSound(app_.catalogue().clickSFX);
      prev();
    });
    page_.rightArrow = addSprite(*shopPage_, c.gameSheet, c.gameSequenceData, "arrow");
    page_.rightArrow->id = "next";
    page_.rightArrow->setXScale(-1);
    page_.rightArrow->setPosition(px + 138, rowY);
    makeSpriteButton(*page_.rightArrow, [this] {
      app_.playSound(app_.catalogue().clickSFX);
      next();
    });
    page_.currIdxTxt = addText(app_, *shopPage_, stickIndexText(currentIdx_), g.customFont, 18);
    page_.currIdxTxt->id = "currIdxTxt";
    page_.currIdxTxt->setPosition(px, rowY + 62);
    // The page opens on the equipped stick.
    page_.selectedIcon->setVisible(true);
    page_.selectedIcon->toFront();
  } else {
    showLevels(currentIdx_);
  }
}

// Reads the shop item through currentItem_, so that must be set before the call.
void StoreScene::showLevels(int level) {
  const ShopItem& shopItem = app_.g().shopData[static_cast<std::size_t>(currentItem_ - 1)];
  const LevelBoxes b = levelBoxes(shopItem, level);
  page_.currentLevelText->setText(b.leftText);
  page_.nextLevelText->setText(b.rightText);
  page_.currentDescription->setText(b.leftDescription);
  page_.nextDescription->setText(b.rightDescription);
}

void StoreScene::pageBy(int step) {
  // Does nothing away from the stick page, or while no cue picture exists to change.
  if (currentItem_ != 1 || page_.objImg == nullptr) return;
  // A preview only: locked sticks can be looked at, and the saved record does not change until
  // equip. At either end the number stays, and the same stick is drawn again.
  currentIdx_ = pageStick(currentIdx_, step);
  page_.objImg->setSequence("cue" + std::to_string(currentIdx_));
  page_.currIdxTxt->setText(stickIndexText(currentIdx_));
  const SavedData& rec = app_.g().existData;
  page_.lockIcon->setVisible(stickLocked(rec.totalWin, currentIdx_));
  page_.lockIcon->toFront();
  // The mark appears only when the previewed stick is the saved one; the empty check guards the
  // read of the first element.
  page_.selectedIcon->setVisible(!rec.purchasesData.empty() && rec.purchasesData[0] == currentIdx_);
}

// Tries to equip the stick on show, which may be locked. A refusal changes nothing in the record
// and only brings up the alert.
void StoreScene::equip() {
  if (currentItem_ != 1) return;
  const EquipResult r = equipStick(app_.g().existData, currentIdx_);
  if (r.equipped) {
    app_.saveRecord();
    page_.selectedIcon->setVisible(true);
    page_.selectedIcon->toFront();
  } else if (r.alert) {
    alert(r.alert->title, r.alert->text);
  }
}

void StoreScene::upgrade() {
  // Element 1 holds a stick number, not a level, so it must not be raised as one.
  if (currentItem_ < 2) return;
  const ShopItem& shopItem = app_.g().shopData[static_cast<std::size_t>(currentItem_ - 1)];
  const UpgradeResult r = upgradeItem(app_.g().existData, shopItem, currentItem_);
  if (r.upgraded) {
    app_.saveRecord();
    // Takes the new level from the record so that the boxes move on: after going from 1 to 2 they
    // show 2 and 3, if there is a third level.
    currentIdx_ = app_.g().existData.purchasesData[static_cast<std::size_t>(currentItem_ - 1)];
    showLevels(currentIdx_);
  }
  // Shown for success and refusal alike, since an upgrade result has a text for both.
  alert(r.alert.title, r.alert.text);
}

void StoreScene::alert(const std::string& title, const std::string& text) { app_.alerts().show(title, text, {"OK"}); }

bool StoreScene::savedRecordLacks(int item) const {
  // The load completes a short list in memory without saving it; the file
  // still lacks the element until someone saves.
  std::ifstream in(app_.store().filePath());
  if (!in) return false;
  // With exceptions turned off, broken JSON gives a discarded value, which the object check below
  // turns away.
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object()) return false;
  const auto it = j.find("purchasesData");
  // Only an existing list that is too short counts. A missing file, unreadable JSON or an absent
  // list returns false, so none of these causes a save.
  return it != j.end() && it->is_array() && static_cast<int>(it->size()) < item;
}

void StoreScene::updateWins() {
  // Back to full size before measuring, or a count shrunk earlier would be measured at its smaller
  // size.
  winsText_->setFontSize(18);
  winsText_->setText("WINs: " + std::to_string(app_.g().existData.totalWin));
  // Wins never stop growing: a long count shrinks to stay inside its box.
  const double room = winsBox_->contentBounds().width - 12, width = winsText_->contentBounds().width;
  // With 108 units of room and a text 135 wide, the size becomes 18 * 108 / 135 = 14.4.
  if (width > room) winsText_->setFontSize(18 * room / width);
}

void StoreScene::show(const engine::SceneEvent& e) {
  if (e.phase == engine::ScenePhase::Will) {
    // The count is refreshed before the scene appears, as the total may have changed since it was
    // created.
    updateWins();
    return;
  }
  // Listening starts only after the Will phase. The key leads to the same place as the back
  // button, without its click sound.
  backKey_.listen(
      [this] {
        gotoSceneIfBuilt(app_, "menuScene", {engine::Effect::SlideRight, 300, {}});
        return true;
      },
      view()->liveness());
}

void StoreScene::hide(const engine::SceneEvent& e) {
  // Stops as the scene begins to leave, so that a second press during the slide does not ask for
  // the menu again.
  if (e.phase == engine::ScenePhase::Will) backKey_.stop();
}

void StoreScene::destroy(const engine::SceneEvent& e) {
  // Also stopped here, for a scene destroyed without being hidden first.
  backKey_.stop();
  app_.removeAll(*e.view);
}

// Reports the state on screen, mostly read from the display objects themselves, so create must
// have run. The last fields depend on the page: cue and index for sticks, level texts for
// upgrades.
void StoreScene::dumpState(nlohmann::json& out) const {
  out["currentItem"] = currentItem_;
  out["currentIdx"] = currentIdx_;
  out["pointerTile"] = pointerTile_;
  out["pointerY"] = pointer_->y();
  out["listY"] = itemList_->y();
  out["wins"] = winsText_->text();
  out["page"] = currentItem_ == 1 ? "stick" : "upgrade";
  out["lockVisible"] = page_.lockIcon->isVisible();
  out["okVisible"] = page_.selectedIcon->isVisible();
  out["selectVisible"] = page_.selectBtn->isVisible();
  out["upgradeVisible"] = page_.upgradeBtn->isVisible();
  // Page content is checked for null because updatePage clears and rebuilds it.
  out["description"] = page_.objDescription ? page_.objDescription->text() : "";
  if (currentItem_ == 1) {
    out["cue"] = page_.objImg ? page_.objImg->sequence() : "";
    out["currIdxTxt"] = page_.currIdxTxt ? page_.currIdxTxt->text() : "";
  } else {
    out["currentLevelText"] = page_.currentLevelText->text();
    out["nextLevelText"] = page_.nextLevelText->text();
    out["currentDescription"] = page_.currentDescription->text();
    out["nextDescription"] = page_.nextDescription->text();
  }
}

}  // namespace game
