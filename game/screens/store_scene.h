#pragma once
// The store: the item list at the left (sticks, path length, power), the
// page of the item shown, the wins box. Sticks are paged 1..160 and equipped
// once unlocked; upgrades rise one level at a time. Wins are never spent.
#include <array>
#include <string>
#include <vector>

#include "engine/core/event_bus.h"
#include "engine/scene/scene.h"
#include "game/shell/screen_kit.h"

namespace engine {
class DisplayObject;
class Group;
class Image;
class Shape;
class Sprite;
class Text;
}  // namespace engine

namespace game {

class App;

// A tile touch that moved this far vertically becomes a drag of the list.
inline constexpr double STORE_DRAG_HANDOFF = 15;

// The item tiles' pitch: 99 units, less when `items` tiles from startY would
// run off a screen `screenH` tall.
double storeTilePitch(double screenH, double startY, int items);

// Where the item list may sit: from its starting y up to where its bottom
// meets the screen's bottom, never below the start.
double clampStoreListY(double y, double startY, double listHeight, double screenH);

class StoreScene : public engine::Scene {
 public:
  explicit StoreScene(App& app) : app_(app), backKey_(app) {}
  void create(const engine::SceneEvent& e) override;
  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;
  void dumpState(nlohmann::json& out) const override;

  // Shows item `item`'s page (1 sticks, 2 path length, 3 power).
  void updatePage(int item);
  // Refreshes "WINs: " with the saved totalWin.
  void updateWins();
  void prev() { pageBy(-1); }
  void next() { pageBy(+1); }
  void equip();
  void upgrade();

  int currentItem() const { return currentItem_; }
  int currentIdx() const { return currentIdx_; }

 private:
  struct ShopPage {
    engine::Sprite* objIcon = nullptr;
    engine::Text* objDescription = nullptr;
    engine::Sprite* objImg = nullptr;
    engine::Sprite* leftArrow = nullptr;
    engine::Sprite* rightArrow = nullptr;
    engine::Text* currIdxTxt = nullptr;
    engine::Group* currentLevelBox = nullptr;
    engine::Group* nextLevelBox = nullptr;
    engine::Text* currentLevelText = nullptr;
    engine::Text* nextLevelText = nullptr;
    engine::Image* upgradeArrow = nullptr;
    engine::Text* currentDescription = nullptr;
    engine::Text* nextDescription = nullptr;
    engine::Sprite* selectBtn = nullptr;
    engine::Sprite* upgradeBtn = nullptr;
    engine::Sprite* selectedIcon = nullptr;
    engine::Sprite* lockIcon = nullptr;
  };

  void buildList(engine::Group& view);
  void buildPageParts(engine::Group& view);
  void showStick();
  void showLevels(int level);
  void pageBy(int step);
  bool savedRecordLacks(int item) const;
  void alert(const std::string& title, const std::string& text);
  void moveListTo(double y);

  App& app_;
  int currentItem_ = 1;
  int currentIdx_ = 1;
  int pointerTile_ = 1;
  double pageX_ = 0;
  double listStartY_ = 50, listHeight_ = 0;
  double tile_ = 99;  // the list's tile pitch, shrunk so every tile is on screen
  double dragFromY_ = 0, dragAnchor_ = 0;
  engine::Group* shopPage_ = nullptr;
  engine::Group* itemList_ = nullptr;
  engine::Sprite* pointer_ = nullptr;
  engine::Text* winsText_ = nullptr;
  engine::DisplayObject* winsBox_ = nullptr;
  std::vector<engine::Shape*> tiles_;
  ShopPage page_;
  BackKey backKey_;
};

}  // namespace game
