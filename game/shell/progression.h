#pragma once
// What the win counter unlocks (the store's table) and the record changes made
// when a frame is won or lost and when an arcade level ends.
#include <string>
#include <vector>

#include "game/shell/saved_data.h"

namespace game {

inline constexpr int STICK_COUNT = 160;

struct ShopLevel {
  std::string description;
  int cost = 0;  // totalWin needed; wins are never spent
};

struct ShopItem {
  std::string id;   // "1", "2", "3": also the index into purchasesData
  std::string img;  // store sheet sequence of the icon
  int iconWidth = 0;
  int iconHeight = 0;
  std::string description;
  bool hasArrows = false;             // the stick chooser pages through sticks
  std::vector<ShopLevel> levelsData;  // upgrades only, level 1 first
};

using ShopData = std::vector<ShopItem>;

// The three store items in store order: sticks, path length, power.
ShopData makeShopData();

// Wins needed to equip stick n (1..160): STICK_SLICE x (n - 1). Throws
// std::out_of_range for another stick number.
int stickUnlockWins(int stick);

// Steps 1 to 3 of the win handling, without saving: count the win and decide
// the achievement banner (new stick every third win, overridden by the path
// and then the power upgrade whose next level costs exactly totalWin).
void countWin(SavedData& record, int& achievementIndex, const ShopData& shop);

// The whole win handling: countWin, then save.
SaveResult winFrame(SavedData& record, int& achievementIndex, const ShopData& shop, SavedDataStore& store);

// A lost frame: totalLose + 1, then save.
SaveResult loseFrame(SavedData& record, SavedDataStore& store);

struct RecordChange {
  bool changed = false;  // the record was changed and a save attempted
  SaveResult saved;      // meaningful only when changed
};

// Level `level` of stage `stage` completed: unlock the next level (at most 15),
// never lowering the stage's value; saves only on a change. Throws
// std::out_of_range for a stage outside 1..4 or a level outside 1..15.
RecordChange completeArcadeLevel(SavedData& record, int stage, int level, SavedDataStore& store);

// Level `level` of stage `stage` ended with `stars` (1..3): keep the best
// rating, creating the stage's list when needed; saves only on a change.
// Throws std::out_of_range for arguments outside their ranges.
RecordChange recordStars(SavedData& record, int stage, int level, int stars, SavedDataStore& store);

// The best rating of a level, 0 when it has none.
int starsOf(const SavedData& record, int stage, int level);

// What the bought upgrades give the player's strike, by purchasesData: the
// aim path's length (CUE_PATH_LEN x1, x1.5, x2) and full power's force as a
// multiple of MAX_FORCE (x1, x1.2, x1.5). A missing or unknown level counts
// as level 1.
double aimPathLength(const SavedData& record);
double strikeForceScale(const SavedData& record);

}  // namespace game
