// The store's decisions on the saved record: which sticks unlock, paging
// bounds, upgrades and their alert texts, the level boxes.
#include <gtest/gtest.h>

#include "game/screens/store_logic.h"
#include "game/screens/store_scene.h"
#include "game/shell/progression.h"

namespace {

using game::SavedData;

// Builds a record for one case; fields other than these two keep their defaults. The first element
// of purchases is the equipped stick, the second and third are the levels of shop items 2 and 3.
SavedData withWins(int wins, std::vector<int> purchases = {1, 1, 1}) {
  SavedData r;
  r.totalWin = wins;
  r.purchasesData = std::move(purchases);
  return r;
}

// Stick n needs 3 * (n - 1) wins: none for stick 1, 3 for stick 2 and 477 for stick 160. The cases
// sit on both sides of that limit.
TEST(StoreLogic, EquipIsAllowedFromThreeWinsPerStickOnwards) {
  struct Case {
    int wins, stick;
    bool equipped;
    const char* refusal;
  };
  const Case cases[] = {
      {0, 1, true, ""},
      {0, 2, false, "Win bot or other player 3 times to unlock this stick:)"},
      {2, 2, false, "Win bot or other player 3 times to unlock this stick:)"},
      {3, 2, true, ""},  // at least, not more than
      {3, 3, false, "Win bot or other player 6 times to unlock this stick:)"},
      {476, 160, false, "Win bot or other player 477 times to unlock this stick:)"},
      {477, 160, true, ""},
  };
  for (const Case& c : cases) {
    // A fresh record for each case, because equipStick writes into it. The distinct values 1, 2, 3
    // make a write to the wrong element show.
    SavedData r = withWins(c.wins, {1, 2, 3});
    const game::EquipResult res = game::equipStick(r, c.stick);
    SCOPED_TRACE(std::to_string(c.wins) + " wins, stick " + std::to_string(c.stick));
    EXPECT_EQ(res.equipped, c.equipped);
    // The lock query and equipStick must apply the same limit, or a stick shown as open could be
    // refused.
    EXPECT_EQ(game::stickLocked(c.wins, c.stick), !c.equipped);
    if (c.equipped) {
      EXPECT_FALSE(res.alert);
      EXPECT_EQ(r.purchasesData, (std::vector<int>{c.stick, 2, 3}));
    } else {
      ASSERT_TRUE(res.alert);
      EXPECT_EQ(res.alert->title, "EQUIP");
      EXPECT_EQ(res.alert->text, c.refusal);
      EXPECT_EQ(r.purchasesData, (std::vector<int>{1, 2, 3})) << "a refusal leaves the record alone";
    }
    EXPECT_EQ(r.totalWin, c.wins);
  }
}

// A step past either end stays on that end and does not wrap round to the other.
TEST(StoreLogic, PagingStopsAtTheFirstAndLastStick) {
  EXPECT_EQ(game::pageStick(1, -1), 1);
  EXPECT_EQ(game::pageStick(1, +1), 2);
  EXPECT_EQ(game::pageStick(160, +1), 160);
  EXPECT_EQ(game::pageStick(160, -1), 159);
  EXPECT_EQ(game::stickIndexText(160), "160/160");
}

// Item 2 needs 20 wins to leave level 1 and 60 to leave level 2; item 3 needs 35 and 70. At level
// 3 the answer is the top-level text however many wins there are.
TEST(StoreLogic, UpgradesCostWinsWithoutSpendingThemAndStopAtTheTopLevel) {
  const game::ShopData shop = game::makeShopData();
  struct Case {
    int item, wins, level;
    bool upgraded;
    const char* title;
    const char* text;
  };
  const Case cases[] = {
      {2, 19, 1, false, "UPGRADE", "Win bot or other player 20 times to upgrade this item:)"},
      {2, 20, 1, true, "Upgrade", "Congratulation! Upgrade successfullly!"},
      {2, 59, 2, false, "UPGRADE", "Win bot or other player 60 times to upgrade this item:)"},
      {2, 1000, 3, false, "UPGRADE", "Wow, Your level is already the max level!"},
      {3, 34, 1, false, "UPGRADE", "Win bot or other player 35 times to upgrade this item:)"},
      {3, 70, 2, true, "Upgrade", "Congratulation! Upgrade successfullly!"},
      {3, 70, 3, false, "UPGRADE", "Wow, Your level is already the max level!"},
  };
  for (const Case& c : cases) {
    // The first element is the equipped stick, here 5, and no upgrade may touch it. Items count
    // from 1, hence the item - 1 index into both the purchases and the shop.
    std::vector<int> purchases{5, 1, 1};
    purchases[static_cast<std::size_t>(c.item - 1)] = c.level;
    SavedData r = withWins(c.wins, purchases);
    const game::UpgradeResult res = game::upgradeItem(r, shop[static_cast<std::size_t>(c.item - 1)], c.item);
    SCOPED_TRACE("item " + std::to_string(c.item) + ", " + std::to_string(c.wins) + " wins, level " +
                 std::to_string(c.level));
    EXPECT_EQ(res.upgraded, c.upgraded);
    // The title is in capitals for a refusal and in mixed case for a success, so the exact
    // spelling matters.
    EXPECT_EQ(res.alert.title, c.title);
    EXPECT_EQ(res.alert.text, c.text);
    std::vector<int> expected = purchases;
    if (c.upgraded) expected[static_cast<std::size_t>(c.item - 1)] = c.level + 1;
    // Comparing the whole vector also catches a change to another item's level.
    EXPECT_EQ(r.purchasesData, expected);
    EXPECT_EQ(r.totalWin, c.wins) << "wins are never spent";
  }
}

TEST(StoreLogic, LevelBoxesShowTheNextStepOrTheLastOneAtTheTop) {
  // Index 1 is shop item 2. It is copied out, since the shop data itself is a temporary that ends
  // with this line.
  const game::ShopItem path = game::makeShopData()[1];
  const game::LevelBoxes one = game::levelBoxes(path, 1);
  EXPECT_EQ(one.leftText, "Current\nLEVEL 1");
  EXPECT_EQ(one.rightText, "Next\nLEVEL 2");
  EXPECT_EQ(one.leftDescription, "(Path Length x1)");
  EXPECT_EQ(one.rightDescription, "(Path Length x1.5)");
  const game::LevelBoxes two = game::levelBoxes(path, 2);
  EXPECT_EQ(two.rightText, "Next\nLEVEL 3");
  EXPECT_EQ(two.leftDescription, "(Path Length x1.5)");
  EXPECT_EQ(two.rightDescription, "(Path Length x2)");
  // At the top level the boxes keep showing the last step, 2 -> 3.
  const game::LevelBoxes top = game::levelBoxes(path, 3);
  // Level 3 has no next step, so the pair 3 and 4 is held at 2 and 3. The left box then says level
  // 2 is current, so the real level can't be read from it.
  EXPECT_EQ(top.left, 2);
  EXPECT_EQ(top.right, 3);
  EXPECT_EQ(top.leftText, "Current\nLEVEL 2");
  EXPECT_EQ(top.rightText, "Next\nLEVEL 3");
  EXPECT_EQ(top.rightDescription, "(Path Length x2)");
}

TEST(StoreLogic, MissingPurchaseElementsAreFilledWithOne) {
  std::vector<int> p{7};
  bool filled = false;
  EXPECT_EQ(game::purchaseElement(p, 1, filled), 7);
  EXPECT_FALSE(filled);
  // Elements count from 1. Asking for the third of a one-element vector appends both missing ones
  // in place, and filled reports that the record has changed.
  EXPECT_EQ(game::purchaseElement(p, 3, filled), 1);
  EXPECT_TRUE(filled);
  EXPECT_EQ(p, (std::vector<int>{7, 1, 1}));
  std::vector<int> empty;
  EXPECT_EQ(game::purchaseElement(empty, 2, filled), 1);
  EXPECT_TRUE(filled);
  // The vector grows only as far as the element asked for: two entries here, not three.
  EXPECT_EQ(empty, (std::vector<int>{1, 1}));
}

// The lowest position is the screen height less the list height, 320 - 297 = 23. On a 400-high
// screen that would be 103, past the start at 50, so the start wins and the list stays put.
TEST(StoreLogic, ListStaysBetweenItsStartAndTheScreenBottom) {
  // Three 99-unit tiles from y 50 on a 320-high screen: from 23 to 50.
  EXPECT_EQ(game::clampStoreListY(80, 50, 297, 320), 50);
  EXPECT_EQ(game::clampStoreListY(30, 50, 297, 320), 30);
  // Dragged far too high, the list stops with its last tile's lower edge on the screen's bottom.
  EXPECT_EQ(game::clampStoreListY(-100, 50, 297, 320), 23);
  // A list that fits the screen never moves.
  EXPECT_EQ(game::clampStoreListY(10, 50, 297, 400), 50);
}

}  // namespace
