/*
 * The store's rules, worked out on the saved record without drawing or saving. One list of numbers
 * serves two purposes: its first element is the equipped stick, the later ones are upgrade levels.
 * Equipping and upgrading first make sure the element exists, then change it only if the win count
 * reaches the threshold; wins are compared and not deducted.
 */
#include "game/screens/store_logic.h"

#include <algorithm>

#include "game/shell/constants.h"

namespace game {

int purchaseElement(std::vector<int>& purchases, int item, bool& filled) {
  filled = false;
  if (item < 1) item = 1;
  if (static_cast<int>(purchases.size()) < item) {
    // With {7} and item 3 the list becomes {7, 1, 1}; existing elements keep their values.
    purchases.resize(static_cast<std::size_t>(item), 1);
    filled = true;
  }
  return purchases[static_cast<std::size_t>(item - 1)];
}

int pageStick(int current, int step) {
  if (step < 0 && current > 1) return current - 1;
  if (step > 0 && current < STICK_COUNT) return current + 1;
  return current;
}

// Stick 1 needs 0 wins, so it is open from the start.
bool stickLocked(int totalWin, int stick) { return totalWin < STICK_SLICE * (stick - 1); }

EquipResult equipStick(SavedData& record, int stick) {
  EquipResult r;
  if (!stickLocked(record.totalWin, stick)) {
    bool filled = false;
    purchaseElement(record.purchasesData, 1, filled);
    record.purchasesData[0] = stick;
    r.equipped = true;
    return r;
  }
  r.alert = StoreAlert{"EQUIP", "Win bot or other player " + std::to_string(STICK_SLICE * (stick - 1)) +
                                    " times to unlock this stick:)"};
  return r;
}

UpgradeResult upgradeItem(SavedData& record, const ShopItem& shopItem, int item) {
  UpgradeResult r;
  bool filled = false;
  const int level = purchaseElement(record.purchasesData, item, filled);
  const int levels = static_cast<int>(shopItem.levelsData.size());
  // The top level has no next entry to read a cost from, so it is refused before the lookup below.
  if (level + 1 > levels) {
    r.alert = {"UPGRADE", "Wow, Your level is already the max level!"};
    return r;
  }
  const int cost = shopItem.levelsData[static_cast<std::size_t>(level)].cost;  // level L + 1
  if (cost <= record.totalWin) {
    record.purchasesData[static_cast<std::size_t>(item - 1)] = level + 1;
    r.upgraded = true;
    r.alert = {"Upgrade", "Congratulation! Upgrade successfullly!"};
    return r;
  }
  r.alert = {"UPGRADE", "Win bot or other player " + std::to_string(cost) + " times to upgrade this item:)"};
  return r;
}

LevelBoxes levelBoxes(const ShopItem& shopItem, int level) {
  const int n = static_cast<int>(shopItem.levelsData.size());
  LevelBoxes b;
  // With 5 levels, level 3 gives boxes 3 and 4, and level 5 gives 4 and 5. With a single level the
  // boxes are 1 and 2, and the second description stays empty.
  b.left = std::clamp(level < n ? level : n - 1, 1, std::max(1, n - 1));
  b.right = b.left + 1;
  b.leftText = "Current\nLEVEL " + std::to_string(b.left);
  b.rightText = "Next\nLEVEL " + std::to_string(b.right);
  auto desc = [&shopItem](int l) {
    return l >= 1 && l <= static_cast<int>(shopItem.levelsData.size())
               ? shopItem.levelsData[static_cast<std::size_t>(l - 1)].description
               : std::string();
  };
  b.leftDescription = desc(b.left);
  b.rightDescription = desc(b.right);
  return b;
}

std::string stickIndexText(int stick) { return std::to_string(stick) + "/" + std::to_string(STICK_COUNT); }

}  // namespace game
