/*
 * Turns game results into record changes and reads unlocks and upgrade effects back out of the
 * record. A won frame goes through the win counter, which may raise the achievement banner, and
 * then to the store; arcade results are saved only when they improve on what is there. The caller
 * owns the record and the store, and a failed save is returned while the change stays in memory.
 */
#include "game/shell/progression.h"

#include <stdexcept>

#include "game/shell/constants.h"

namespace game {

namespace {

// Both bounds are allowed; stage 5 against 1..4 throws with the text "stage 5 is outside 1..4".
void checkRange(const char* what, int value, int lo, int hi) {
  if (value < lo || value > hi) {
    throw std::out_of_range(std::string(what) + " " + std::to_string(value) + " is outside " + std::to_string(lo) +
                            ".." + std::to_string(hi));
  }
}

}  // namespace

ShopData makeShopData() {
  return {
      {"1", "cueIcon", 63, 54, "Equip your favorite stick", true, {}},
      {"2",
       "pathIcon",
       63,
       54,
       "Extend white ball path length",
       false,
       {{"(Path Length x1)", 0}, {"(Path Length x1.5)", 20}, {"(Path Length x2)", 60}}},
      {"3", "powerIcon", 63, 54, "Power up", false, {{"(Power x1)", 0}, {"(Power x1.2)", 35}, {"(Power x1.5)", 70}}},
  };
}

int stickUnlockWins(int stick) {
  checkRange("stick", stick, 1, STICK_COUNT);
  // Stick 1 needs no wins; with a slice of 3, stick 4 needs 9.
  return STICK_SLICE * (stick - 1);
}

void countWin(SavedData& record, int& achievementIndex, const ShopData& shop) {
  record.totalWin += 1;
  if (record.totalWin % STICK_SLICE == 0) {
    record.achievementShow = true;
    achievementIndex = 1;
  }
  // Items 2 and 3 in that order, so power wins over path length.
  for (std::size_t item = 2; item <= 3 && item <= shop.size(); ++item) {
    // Levels count from 1 and the table from 0, so levels[level] is the next level. At path level
    // 1 the 20th win matches its cost of 20 and selects item 2; at level 3 the index is past the
    // end and nothing is announced.
    const auto& levels = shop[item - 1].levelsData;
    const int level = item - 1 < record.purchasesData.size() ? record.purchasesData[item - 1] : 1;
    if (level >= 1 && static_cast<std::size_t>(level) < levels.size() &&
        levels[static_cast<std::size_t>(level)].cost == record.totalWin) {
      record.achievementShow = true;
      achievementIndex = static_cast<int>(item);
    }
  }
}

SaveResult winFrame(SavedData& record, int& achievementIndex, const ShopData& shop, SavedDataStore& store) {
  countWin(record, achievementIndex, shop);
  return store.save(record);
}

SaveResult loseFrame(SavedData& record, SavedDataStore& store) {
  record.totalLose += 1;
  return store.save(record);
}

RecordChange completeArcadeLevel(SavedData& record, int stage, int level, SavedDataStore& store) {
  checkRange("stage", stage, 1, STAGE_COUNT);
  checkRange("level", level, 1, LEVEL_NUM);
  // Finishing level 15 stays at 15, and replaying level 3 with level 8 open gives 4, which changes
  // nothing.
  const int next = level + 1 > LEVEL_NUM ? LEVEL_NUM : level + 1;
  RecordChange change;
  if (record.stage(stage) < next) {
    record.stage(stage) = next;
    change.changed = true;
    change.saved = store.save(record);
  }
  return change;
}

RecordChange recordStars(SavedData& record, int stage, int level, int stars, SavedDataStore& store) {
  checkRange("stage", stage, 1, STAGE_COUNT);
  checkRange("level", level, 1, LEVEL_NUM);
  checkRange("stars", stars, 1, 3);
  auto& list = record.stageRes(stage);
  RecordChange change;
  if (!list) list.emplace();
  const auto index = static_cast<std::size_t>(level - 1);
  // Rating level 5 first makes a list of five with zeros before it. A newly grown entry is 0 and
  // stars is at least 1, so growing the list always leads to a save below.
  if (list->size() <= index) list->resize(index + 1, 0);
  if ((*list)[index] < stars) {
    (*list)[index] = stars;
    change.changed = true;
    change.saved = store.save(record);
  }
  return change;
}

int starsOf(const SavedData& record, int stage, int level) {
  checkRange("stage", stage, 1, STAGE_COUNT);
  checkRange("level", level, 1, LEVEL_NUM);
  const auto& list = record.stageRes(stage);
  const auto index = static_cast<std::size_t>(level - 1);
  return list && index < list->size() ? (*list)[index] : 0;
}

namespace {

// Level 1..3 of upgrade item `item` (2 or 3); anything else is level 1.
int upgradeLevel(const SavedData& record, std::size_t item) {
  if (record.purchasesData.size() < item) return 1;
  const int level = record.purchasesData[item - 1];
  return level >= 1 && level <= 3 ? level : 1;
}

}  // namespace

double aimPathLength(const SavedData& record) {
  static constexpr double kFactor[] = {1, 1.5, 2};
  // The upgrade level is held to 1..3 before it becomes an index, so a damaged record cannot read
  // outside the table.
  return CUE_PATH_LEN * kFactor[upgradeLevel(record, 2) - 1];
}

double strikeForceScale(const SavedData& record) {
  static constexpr double kFactor[] = {1, 1.2, 1.5};
  return kFactor[upgradeLevel(record, 3) - 1];
}

}  // namespace game
