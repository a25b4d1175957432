#pragma once
// What the store decides, apart from drawing: paging through the sticks,
// the lock and equipped marks, equipping, upgrading and the texts of the
// level boxes. Works on the saved record; the caller saves when told to.
#include <optional>
#include <string>
#include <vector>

#include "game/shell/progression.h"
#include "game/shell/saved_data.h"

namespace game {

// A native alert with a single "OK" button.
struct StoreAlert {
  std::string title;
  std::string text;
};

// Element `item` (1-based) of purchasesData. A missing element is set to 1
// (elements before it too) and `filled` becomes true: the record must be saved.
int purchaseElement(std::vector<int>& purchases, int item, bool& filled);

// "prev" (step -1) and "next" (step +1) through sticks 1..STICK_COUNT; at either
// end the index stays.
int pageStick(int current, int step);

// Stick n needs totalWin >= STICK_SLICE x (n - 1).
bool stickLocked(int totalWin, int stick);

struct EquipResult {
  bool equipped = false;            // purchasesData element 1 changed to the stick: save
  std::optional<StoreAlert> alert;  // the refusal
};
EquipResult equipStick(SavedData& record, int stick);

struct UpgradeResult {
  bool upgraded = false;  // purchasesData element `item` raised by one: save
  StoreAlert alert;       // success or refusal
};
// Item `item` (2 or 3) of the shop table, at its saved level.
UpgradeResult upgradeItem(SavedData& record, const ShopItem& shopItem, int item);

// The two level boxes of an upgrade page at saved level L: L and L + 1, or
// the last step (N - 1 and N) once L is the top level N.
struct LevelBoxes {
  int left = 1, right = 2;
  std::string leftText, rightText;                // "Current\nLEVEL 1", "Next\nLEVEL 2"
  std::string leftDescription, rightDescription;  // the levels' descriptions
};
LevelBoxes levelBoxes(const ShopItem& shopItem, int level);

// The index text of the stick page: "7/160".
std::string stickIndexText(int stick);

}  // namespace game
