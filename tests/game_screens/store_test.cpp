// The store in process: equip and its refusal, paging bounds, upgrades with
// their alerts, missing purchase elements, and the list drag hand-off.
#include "screens_fixture.h"

#include "engine/display/group.h"
#include "game/screens/store_scene.h"

namespace {

using namespace screens_test;

// Each test builds a saved record with recordWith, starts a fresh game from it and reaches the
// store through toStore. From there it sends text commands such as "press next" and reads the
// outcome from the scene's state, the dump's alert and sounds, or the saved file. The purchases
// text is spliced into the JSON as it stands, so it must itself be a valid JSON array; its three
// numbers are the equipped stick and the levels of items 2 and 3. Screen and file are often both
// checked, because a choice must be shown and also kept.
std::string recordWith(int wins, const std::string& purchases = "[1, 1, 1]") {
  return R"({"isSoundOn": false, "totalWin": )" + std::to_string(wins) + R"(, "purchasesData": )" + purchases + "}";
}

// The fixed wait lets the scene change finish before the name is checked. ASSERT_EQ returns from
// this helper only, so after a failure the calling test still runs on, in whatever scene is
// current.
void toStore(Game& g) {
  g.run("press howto");
  g.run("wait 400");
  ASSERT_EQ(g.engine.scenes().currentSceneName(), "storeScene");
}

TEST(StoreScene, WithNoWinsOnlyTheFirstStickCanBeEquipped) {
  Game g(recordWith(0));
  toStore(g);
  json s = g.state();
  EXPECT_EQ(s["currIdxTxt"], "1/160");
  EXPECT_EQ(s["okVisible"], true);
  EXPECT_EQ(s["lockVisible"], false);
  EXPECT_EQ(s["wins"], "WINs: 0");
  g.run("press next");
  s = g.state();
  EXPECT_EQ(s["currIdxTxt"], "2/160");
  EXPECT_EQ(s["cue"], "cue2");
  EXPECT_EQ(s["lockVisible"], true);
  EXPECT_EQ(s["okVisible"], false);
  g.run("press select");
  const json alert = g.dump()["alert"];
  EXPECT_EQ(alert["title"], "EQUIP");
  EXPECT_EQ(alert["text"], "Win bot or other player 3 times to unlock this stick:)");
  EXPECT_EQ(alert["buttons"], json::array({"OK"}));
  g.run("alert OK");
  // The refused equip must leave the record as it began, with stick 1 still equipped.
  EXPECT_EQ(g.savedFile()["purchasesData"], json::array({1, 1, 1}));
  EXPECT_EQ(g.state()["okVisible"], false);
}

// Three wins is exactly the number the refusal for stick 2 names, so this fixes the limit as
// inclusive. The first of the three saved numbers changes from 1 to 2, and the other two must stay
// untouched.
TEST(StoreScene, ThreeWinsUnlockTheSecondStickAndEquippingItIsSaved) {
  Game g(recordWith(3));
  toStore(g);
  g.run("press next");
  EXPECT_EQ(g.state()["lockVisible"], false);
  g.run("press select");
  EXPECT_TRUE(g.dump()["alert"].is_null());
  EXPECT_EQ(g.state()["okVisible"], true);
  EXPECT_EQ(g.savedFile()["purchasesData"], json::array({2, 1, 1}));
  // Paging away and back shows the mark on the equipped one only.
  g.run("press prev");
  EXPECT_EQ(g.state()["okVisible"], false);
  g.run("press next");
  EXPECT_EQ(g.state()["okVisible"], true);
  g.run("press next");
  EXPECT_EQ(g.state()["lockVisible"], true) << "stick 3 needs 6 wins";
}

// Any object under `o` with this id, touchable or not.
engine::DisplayObject* byId(engine::DisplayObject& o, const std::string& id) {
  if (o.id == id) return &o;
  if (!o.isGroup()) return nullptr;
  // The cast relies on the isGroup check above it. Children are then searched depth first, so with
  // duplicate ids the first one in child order wins.
  auto& g = static_cast<engine::Group&>(o);
  for (int i = 0; i < g.numChildren(); ++i)
    if (auto* hit = byId(*g.child(i), id)) return hit;
  return nullptr;
}

TEST(StoreScene, TheWinsLabelStaysInsideItsBoxForLongCounts) {
  for (int wins : {0, 480, 1234, 123456}) {
    SCOPED_TRACE(wins);
    Game g(recordWith(wins));
    toStore(g);
    EXPECT_EQ(g.state()["wins"], "WINs: " + std::to_string(wins));
    auto* box = byId(g.engine.stage().root(), "winsBox");
    auto* text = byId(g.engine.stage().root(), "winsText");
    // Both pointers are dereferenced below, so a missing object has to end the test here.
    ASSERT_NE(box, nullptr);
    ASSERT_NE(text, nullptr);
    const auto b = box->contentBounds(), t = text->contentBounds();
    EXPECT_GE(t.x, b.x);
    EXPECT_LE(t.x + t.width, b.x + b.width);
    // Without a lower limit on the width, a label shrunk to almost nothing would pass the two edge
    // checks.
    EXPECT_GT(t.width, b.width / 3) << "still readable";
  }
}

TEST(StoreScene, PagingStaysWithinOneAndOneHundredSixty) {
  Game g(recordWith(0));
  toStore(g);
  g.run("press prev");
  EXPECT_EQ(g.state()["currentIdx"], 1);
  EXPECT_EQ(g.state()["cue"], "cue1");
  // The cast gives access to next() itself, and yields null if the current scene is of another
  // type.
  auto* store = dynamic_cast<game::StoreScene*>(g.engine.scenes().currentScene());
  ASSERT_NE(store, nullptr);
  // Paging starts from 1, as the press on prev changed nothing. These 158 calls reach 159, the
  // button press after them reaches 160, and one more press must stay there.
  for (int i = 0; i < 158; ++i) store->next();
  g.run("press next");
  EXPECT_EQ(g.state()["currIdxTxt"], "160/160");
  g.run("press next");
  json s = g.state();
  EXPECT_EQ(s["currentIdx"], 160);
  EXPECT_EQ(s["cue"], "cue160");
  EXPECT_EQ(s["currIdxTxt"], "160/160");
}

// The two games sit on either side of the limit: 19 wins are refused and leave the file alone, 20
// are accepted.
TEST(StoreScene, PathUpgradeNeedsTwentyWinsAndCostsNone) {
  Game g(recordWith(19));
  toStore(g);
  g.run("press item2");
  g.run("press upgrade");
  EXPECT_EQ(g.dump()["alert"]["text"], "Win bot or other player 20 times to upgrade this item:)");
  g.run("alert OK");
  EXPECT_EQ(g.savedFile()["purchasesData"], json::array({1, 1, 1}));

  Game h(recordWith(20));
  toStore(h);
  h.run("press item2");
  h.run("press upgrade");
  const json alert = h.dump()["alert"];
  EXPECT_EQ(alert["title"], "Upgrade");
  EXPECT_EQ(alert["text"], "Congratulation! Upgrade successfullly!");
  h.run("alert OK");
  const json s = h.state();
  EXPECT_EQ(s["currentLevelText"], "Current\nLEVEL 2");
  EXPECT_EQ(s["nextLevelText"], "Next\nLEVEL 3");
  EXPECT_EQ(s["currentDescription"], "(Path Length x1.5)");
  EXPECT_EQ(s["nextDescription"], "(Path Length x2)");
  EXPECT_EQ(s["wins"], "WINs: 20");
  EXPECT_EQ(h.savedFile()["purchasesData"], json::array({1, 2, 1}));
  // Wins are a threshold and not a price, so the total is still 20 after the upgrade.
  EXPECT_EQ(h.savedFile()["totalWin"], 20);
}

TEST(StoreScene, AtTheTopLevelTheBoxesShowTheLastStepAndUpgradeSaysMax) {
  // The third number puts item 3 at level 3, the highest. The boxes then show levels 2 and 3, the
  // same pair as for a player at level 2, since there is no level 4 to offer.
  Game g(recordWith(100, "[1, 1, 3]"));
  toStore(g);
  g.run("press item3");
  json s = g.state();
  EXPECT_EQ(s["page"], "upgrade");
  EXPECT_EQ(s["currentLevelText"], "Current\nLEVEL 2");
  EXPECT_EQ(s["nextLevelText"], "Next\nLEVEL 3");
  EXPECT_EQ(s["nextDescription"], "(Power x1.5)");
  EXPECT_EQ(s["selectVisible"], false);
  EXPECT_EQ(s["upgradeVisible"], true);
  g.run("press upgrade");
  const json alert = g.dump()["alert"];
  EXPECT_EQ(alert["title"], "UPGRADE");
  EXPECT_EQ(alert["text"], "Wow, Your level is already the max level!");
  EXPECT_EQ(g.savedFile()["purchasesData"], json::array({1, 1, 3}));
}

TEST(StoreScene, MissingPurchaseElementsAreFilledWithOneAndSaved) {
  // Only the stick is present, with no levels for items 2 and 3. Stick 4 counts as equipped even
  // with no wins, so the store opens on cue4.
  Game g(recordWith(0, "[4]"));
  EXPECT_EQ(g.savedFile()["purchasesData"], json::array({4})) << "the load alone does not write";
  toStore(g);
  EXPECT_EQ(g.state()["cue"], "cue4");
  g.run("press item3");
  EXPECT_EQ(g.state()["currentLevelText"], "Current\nLEVEL 1");
  // The existing 4 must survive while the two absent levels are added as 1.
  EXPECT_EQ(g.savedFile()["purchasesData"], json::array({4, 1, 1}));
}

TEST(StoreScene, BackButtonAndBackKeyReturnToTheMenu) {
  Game g(recordWith(0));
  toStore(g);
  g.run("press buttonBack");
  g.run("wait 400");
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "menuScene");
  toStore(g);
  // The result is dropped on purpose: sounds are gathered between dumps, so this clears the clicks
  // of the earlier button presses and leaves the last dump with only what the back key caused.
  g.dump();
  g.run("key back");
  g.run("wait 400");
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "menuScene");
  EXPECT_EQ(g.dump()["sounds"], json::array()) << "the back key plays no click";
}

TEST(StoreScene, TileHandsTheTouchToTheListAfterFifteenUnitsVertically) {
  struct Case {
    double moveBy;
    bool handsOff;
  };
  // The limit is inclusive and the same both ways: a move of 14 stays with the tile, and 15 up or
  // down goes to the list.
  const Case cases[] = {{-14, false}, {-15, true}, {14, false}, {15, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moveBy);
    // A new game for each case puts the current item back to 1, so a 2 at the end can only come
    // from this touch.
    Game g(recordWith(0));
    toStore(g);
    // On tile 2, away from the pointer.
    const engine::Rect tile = g.find("item2")->contentBounds();
    const double x = tile.x + tile.width / 2, y = tile.y + tile.height / 2;
    auto at = [](double v) { return std::to_string(v); };
    g.run("touch began " + at(x) + " " + at(y));
    g.run("touch moved " + at(x) + " " + at(y + c.moveBy));
    EXPECT_DOUBLE_EQ(g.state()["listY"].get<double>(), 50) << "taking over does not jump";
    g.run("touch ended " + at(x) + " " + at(y + c.moveBy));
    // Released on the tile: only a tile that kept the touch shows its page.
    EXPECT_EQ(g.state()["currentItem"], c.handsOff ? 1 : 2);
    // The pointer follows the page shown: it moves to tile 2 when the tile kept the touch, and
    // stays at 1 when the list took it.
    EXPECT_EQ(g.state()["pointerTile"], c.handsOff ? 1 : 2);
  }
}

TEST(StoreScene, ListDragStopsAtItsStartAndAtTheScreenBottom) {
  Game g(recordWith(0));
  toStore(g);
  const engine::Rect tile = g.find("item1")->contentBounds();
  const double x = tile.x + tile.width / 2, y = tile.y + tile.height / 2;
  auto at = [](double v) { return std::to_string(v); };
  // The tiles are shrunk to fit the screen, so the list's bottom already
  // meets it: a drag either way leaves the list at its start.
  EXPECT_LE(g.find("item3")->contentBounds().bottom(), g.app->g().H);
  g.run("touch began " + at(x) + " " + at(y));
  // Twenty units exceed the 15 needed for the hand-off, so the list owns the touch from here on.
  // The next move asks it for 100 units more downwards, and the one after for a long way up.
  g.run("touch moved " + at(x) + " " + at(y + 20));
  g.run("touch moved " + at(x) + " " + at(y + 120));
  EXPECT_DOUBLE_EQ(g.state()["listY"].get<double>(), 50) << "never below the start";
  g.run("touch moved " + at(x) + " " + at(y - 200));
  EXPECT_DOUBLE_EQ(g.state()["listY"].get<double>(), 50) << "never above the screen's bottom";
  // The drag has to be released before the tap below can start as a touch of its own.
  g.run("touch ended " + at(x) + " " + at(y - 200));
  // A plain tap still shows a page.
  const engine::Rect t3 = g.find("item3")->contentBounds();
  g.run("tap " + at(t3.x + t3.width / 2) + " " + at(t3.y + t3.height / 2));
  EXPECT_EQ(g.state()["currentItem"], 3);
  EXPECT_EQ(g.state()["pointerTile"], 3);
}

}  // namespace
