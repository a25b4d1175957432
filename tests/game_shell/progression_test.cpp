/*
 * Checks how a finished game changes the saved record: win and loss counts, the banner that falls
 * due, arcade levels and star ratings. The tests change a SavedData in memory and, where a store
 * is passed, read back the JSON file to see whether the change reached the disk. Calls that change
 * nothing must not write, and rejected arguments must not write either.
 */
#include "game/shell/progression.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "temp_dir.h"

namespace game {
namespace {

using nlohmann::json;

struct WinCase {
  const char* name;
  // The case is judged on the count after the win, so 19 here tests a cost of 20.
  int winsBefore;
  int pathLevel;
  int powerLevel;
  bool bannerDue;  // achievementShow after the win
  int index;       // achievementIndex after the win (starts at 7 to see it untouched)
};

void PrintTo(const WinCase& c, std::ostream* os) { *os << c.name; }

class WinHandling : public ::testing::TestWithParam<WinCase> {};

TEST_P(WinHandling, AnnouncesTheRightBannerAndSaves) {
  const WinCase& c = GetParam();
  TempDir dir;
  SavedDataStore store(dir.path(), defaultQuickMessages(), [](const std::string&) {});
  SavedData r = newRecord(defaultQuickMessages());
  r.totalWin = c.winsBefore;
  // The list holds the stick, then the path level, then the power level.
  r.purchasesData = {1, c.pathLevel, c.powerLevel};
  // No banner uses 7 in these cases, so a 7 left afterwards shows that the win did not touch the
  // index.
  int index = 7;
  ASSERT_TRUE(winFrame(r, index, makeShopData(), store).ok);
  EXPECT_EQ(r.totalWin, c.winsBefore + 1);
  EXPECT_EQ(r.achievementShow, c.bannerDue);
  EXPECT_EQ(index, c.index);
  const json file = json::parse(readFile(store.filePath()));
  EXPECT_EQ(file["totalWin"], c.winsBefore + 1);
  EXPECT_EQ(file["achievementShow"], c.bannerDue);
  // The index lives in memory for the session; the file keeps just the flag that a banner is due.
  EXPECT_FALSE(file.contains("achievementIndex"));
}

// A win count that is a multiple of 3 gives index 1 for a new stick. A count equal to the cost of
// the next path level gives 2, and of the next power level 3, replacing the stick. The match is
// exact: with 60 wins at path level 1 the next level costs 20, so just the stick banner shows. At
// 60 wins with both upgrades at level 3 the stick banner is again the one left.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinHandling,
    ::testing::Values(WinCase{"FirstWin", 0, 1, 1, false, 7}, WinCase{"ThirdWinNewStick", 2, 1, 1, true, 1},
                      WinCase{"TwentyPathUpgrade", 19, 1, 1, true, 2},  // 20 is no multiple of 3
                      WinCase{"TwentyPathAlreadyLevel2", 19, 2, 1, false, 7},
                      WinCase{"SixtyPathOverridesStick", 59, 2, 1, true, 2},
                      WinCase{"SixtyPathLevel1OnlyStick", 59, 1, 1, true, 1},  // level 2 costs 20, not 60
                      WinCase{"ThirtyFivePowerLevel2Nothing", 34, 1, 2, false, 7},
                      WinCase{"ThirtyFivePowerUpgrade", 34, 1, 1, true, 3},
                      WinCase{"SeventyPowerLevel3", 69, 3, 2, true, 3},  // 70: no multiple of 3
                      WinCase{"SixtyPathAndPowerBothMaxed", 59, 3, 3, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WinHandling, PowerOverridesPathWhenBothCostsMatch) {
  // No two real costs coincide, so a shop with equal costs shows the order.
  ShopData shop = makeShopData();
  shop[1].levelsData[1].cost = 4;
  shop[2].levelsData[1].cost = 4;
  SavedData r = newRecord({});
  // The fourth win meets both costs of 4 and is no multiple of 3, so the stick rule stays out of
  // it. Index 3 shows that power has the last word over path.
  r.totalWin = 3;
  int index = 1;
  countWin(r, index, shop);
  EXPECT_EQ(index, 3);
  EXPECT_TRUE(r.achievementShow);
}

// A win that earns nothing must leave both the flag and the index alone; clearing them would lose
// a banner the player has not seen yet.
TEST(WinHandling, BannerStaysDueUntilAScreenClearsIt) {
  SavedData r = newRecord({});
  r.achievementShow = true;
  int index = 2;
  countWin(r, index, makeShopData());  // 1 win: nothing new
  EXPECT_TRUE(r.achievementShow);
  EXPECT_EQ(index, 2);
}

TEST(Losing, CountsAndSaves) {
  TempDir dir;
  SavedDataStore store(dir.path(), defaultQuickMessages(), [](const std::string&) {});
  SavedData r = newRecord(defaultQuickMessages());
  r.totalLose = 4;
  // The count is raised before saving, so 4 becomes 5 in memory and in the file by the same call.
  ASSERT_TRUE(loseFrame(r, store).ok);
  EXPECT_EQ(r.totalLose, 5);
  EXPECT_EQ(json::parse(readFile(store.filePath()))["totalLose"], 5);
}

struct ArcadeCase {
  // The stage value is the highest unlocked level, not the number of finished ones.
  int stageValue;
  int completed;
  int after;
  bool saved;
};

void PrintTo(const ArcadeCase& c, std::ostream* os) {
  *os << "stage at " << c.stageValue << ", level " << c.completed << " done";
}

class ArcadeProgress : public ::testing::TestWithParam<ArcadeCase> {};

TEST_P(ArcadeProgress, UnlocksTheNextLevelAndNeverGoesBack) {
  const ArcadeCase& c = GetParam();
  TempDir dir;
  SavedDataStore store(dir.path(), defaultQuickMessages(), [](const std::string&) {});
  SavedData r = newRecord(defaultQuickMessages());
  r.stage3 = c.stageValue;
  const RecordChange change = completeArcadeLevel(r, 3, c.completed, store);
  EXPECT_EQ(r.stage3, c.after);
  // Finishing a level of stage 3 must not unlock anything in another stage.
  EXPECT_EQ(r.stage1, 1);
  EXPECT_EQ(change.changed, c.saved);
  // The directory starts empty and creating the store writes nothing, so the file exists exactly
  // when the call saved.
  EXPECT_EQ(std::filesystem::exists(store.filePath()), c.saved);
  if (c.saved) {
    EXPECT_TRUE(change.saved.ok);
    EXPECT_EQ(json::parse(readFile(store.filePath()))["stage3"], c.after);
  }
}

// Finishing level n offers n + 1, which counts just when it is higher: level 3 offers 4, and a
// stage already at 9 keeps 9. Level 15 has no successor, so the value stays there and nothing is
// saved.
INSTANTIATE_TEST_SUITE_P(Cases, ArcadeProgress,
                         ::testing::Values(ArcadeCase{1, 1, 2, true}, ArcadeCase{5, 5, 6, true},
                                           ArcadeCase{9, 3, 9, false},  // replaying an old level
                                           ArcadeCase{14, 14, 15, true},
                                           ArcadeCase{15, 15, 15, false}));  // the last level stays 15

struct StarCase {
  // Empty means that no level of this stage has been rated yet.
  std::optional<std::vector<int>> before;
  int level;
  int stars;
  std::vector<int> after;
  bool saved;
};

void PrintTo(const StarCase& c, std::ostream* os) { *os << "level " << c.level << " with " << c.stars << " stars"; }

class Stars : public ::testing::TestWithParam<StarCase> {};

TEST_P(Stars, KeepTheBestRating) {
  const StarCase& c = GetParam();
  TempDir dir;
  SavedDataStore store(dir.path(), defaultQuickMessages(), [](const std::string&) {});
  SavedData r = newRecord(defaultQuickMessages());
  r.stage2Res = c.before;
  const RecordChange change = recordStars(r, 2, c.level, c.stars, store);
  ASSERT_TRUE(r.stage2Res.has_value());
  EXPECT_EQ(*r.stage2Res, c.after);
  EXPECT_EQ(change.changed, c.saved);
  // A rating for stage 2 must not create the list of stage 1.
  EXPECT_FALSE(r.stage1Res.has_value());
  // Levels count from 1 and the list from 0, hence the minus 1.
  EXPECT_EQ(starsOf(r, 2, c.level), c.after[static_cast<std::size_t>(c.level) - 1]);
  // Asking for stars in a stage without a list gives 0 and does not fail.
  EXPECT_EQ(starsOf(r, 1, c.level), 0);
}

// An equal rating counts as no change, so 2 over 2 is not saved. Rating level 4 in a list of one
// entry stretches the list to four, and levels 2 and 3 become 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Stars,
    ::testing::Values(StarCase{std::nullopt, 1, 2, {2}, true},          // the list is created
                      StarCase{std::vector<int>{3}, 1, 1, {3}, false},  // lower never replaces higher
                      StarCase{std::vector<int>{2}, 1, 2, {2}, false},
                      StarCase{std::vector<int>{1, 2}, 2, 3, {1, 3}, true},
                      StarCase{std::vector<int>{3}, 4, 1, {3, 0, 0, 1}, true}));  // gaps stay unrated

// Stick n needs (n - 1) x 3 wins, so stick 1 is free and stick 160 needs 159 x 3 = 477.
TEST(Progression, StickUnlockRule) {
  EXPECT_EQ(stickUnlockWins(1), 0);
  EXPECT_EQ(stickUnlockWins(2), 3);
  EXPECT_EQ(stickUnlockWins(160), 477);
  EXPECT_THROW(stickUnlockWins(161), std::out_of_range);  // stick 160 is the last
  EXPECT_THROW(stickUnlockWins(0), std::out_of_range);
}

TEST(Progression, BadStageOrLevelIsAProgrammerError) {
  TempDir dir;
  SavedDataStore store(dir.path(), defaultQuickMessages(), [](const std::string&) {});
  SavedData r = newRecord({});
  EXPECT_THROW(completeArcadeLevel(r, 5, 1, store), std::out_of_range);
  EXPECT_THROW(completeArcadeLevel(r, 1, 16, store), std::out_of_range);
  EXPECT_THROW(recordStars(r, 1, 1, 4, store), std::out_of_range);
  EXPECT_THROW(recordStars(r, 0, 1, 1, store), std::out_of_range);
  // The arguments must be checked before anything is saved, so four rejected calls leave no file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(store.filePath()));
}

}  // namespace
}  // namespace game
