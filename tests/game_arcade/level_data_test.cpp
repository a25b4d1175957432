/*
 * Checks the built-in arcade levels as data: their number, sample positions from stage one, that
 * each fits the table on the supported screens, that no two are alike, and that later stages hold
 * more balls. Stages and levels are numbered from 1 when an entry is asked for. The fit test
 * relies on levelProblems, so that checker is tested too, with layouts that each hold a known
 * fault and one that is tight but sound.
 */
#include "game/modes/arcade/level_data.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using game::arcade::Level;

std::string name(int stage, int level) { return std::to_string(stage) + "-" + std::to_string(level); }

TEST(LevelData, FourStagesOfFifteen) {
  ASSERT_EQ(game::arcade::levelData().size(), 4u);
  for (const auto& s : game::arcade::levelData()) EXPECT_EQ(s.size(), 15u);
}

// Pins chosen values so that an accidental edit of the data shows. The counts start at index 0 and
// the levels at 1, hence l - 1.
TEST(LevelData, StageOneKeepsItsLayouts) {
  // Hand-checked against the level sheet: counts and the cue ball spots.
  const std::vector<std::size_t> counts{1, 2, 3, 4, 5, 3, 8, 7, 7, 8, 8, 8, 8, 9, 8};
  for (int l = 1; l <= 15; ++l) EXPECT_EQ(game::arcade::levelEntry(1, l).balls.size(), counts[l - 1]) << l;
  for (int l : {6, 7, 10, 11, 13, 14}) EXPECT_TRUE(game::arcade::levelEntry(1, l).cueBall.has_value()) << l;
  EXPECT_EQ(game::arcade::levelEntry(1, 6).cueBall->x, 180);
  EXPECT_EQ(game::arcade::levelEntry(1, 14).cueBall->x, -140);
  // A level with no cue ball spot of its own uses the default place.
  EXPECT_FALSE(game::arcade::levelEntry(1, 15).cueBall.has_value());
  const auto& l4 = game::arcade::levelEntry(1, 4).balls;
  EXPECT_EQ(l4[2].x, -129);
  EXPECT_EQ(l4[2].y, 12);
  const auto& l14 = game::arcade::levelEntry(1, 14).balls;
  EXPECT_EQ(l14[5].x, 14);
  EXPECT_EQ(l14[5].y, -56);
}

// The screens the game lays its table out for.
const std::vector<std::pair<double, double>> kScreens{{480, 320}, {568, 320}, {480, 360}, {570, 320}};

TEST(LevelData, EveryLevelFitsTheTable) {
  for (auto [w, h] : kScreens) {
    const auto g = game::table::makeTableGeometry(w, h);
    for (int s = 1; s <= 4; ++s)
      for (int l = 1; l <= 15; ++l) {
        const auto problems = game::arcade::levelProblems(game::arcade::levelEntry(s, l), g);
        // Level 1-6 starts its cue ball 3 units into the right end
        // cushion, as the stage's sheet has it; the world pushes it out.
        if (s == 1 && l == 6) {
          // Compares the whole list, so a second problem in this level would still fail the test.
          EXPECT_EQ(problems, std::vector<std::string>{"cue ball outside the cushions at (180, 0)"});
          continue;
        }
        // The message is evaluated only on failure, when the list has an entry; front() on the
        // empty list of a sound level would be undefined.
        EXPECT_TRUE(problems.empty()) << name(s, l) << " on " << w << "x" << h << ": " << problems.front();
      }
  }
}

struct Faulty {
  const char* name;
  Level level;
  const char* expected;
};

class LevelProblems : public ::testing::TestWithParam<Faulty> {};

// Looks at the first problem reported and asks only that it contain the expected words, so a
// layout must not trip an earlier check with a different message.
TEST_P(LevelProblems, AreFound) {
  const auto problems = game::arcade::levelProblems(GetParam().level, game::table::makeTableGeometry(480, 320));
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems.front().find(GetParam().expected), std::string::npos) << problems.front();
}

// Each layout breaks one rule by a small margin where it can: the touching balls are 13 apart,
// while SoundLevelsPass accepts 15, and the side cushion case sits at -88, where that test accepts
// -85. Without a spot of its own the cue ball stands at its default place, which the ball at (90,
// 4) overlaps.
INSTANTIATE_TEST_SUITE_P(
    Arcade, LevelProblems,
    ::testing::Values(Faulty{"touching_balls", {{{-100, 0}, {-87, 0}}, std::nullopt}, "overlaps ball 1"},
                      Faulty{"in_the_side_cushion", {{{-100, -88}}, std::nullopt}, "outside the cushions"},
                      Faulty{"in_the_end_cushion", {{{179, 0}}, std::nullopt}, "outside the cushions"},
                      Faulty{"off_the_table", {{{-300, 0}}, std::nullopt}, "outside the cushions"},
                      Faulty{"on_a_pocket", {{{0, -90}}, std::nullopt}, "over pocket 3"},
                      Faulty{"on_the_default_cue_ball", {{{90, 4}}, std::nullopt}, "overlaps the cue ball"},
                      Faulty{
                          "on_its_own_cue_ball", {{{-20, 0}}, game::table::LevelSpot{-10, 5}}, "overlaps the cue ball"},
                      Faulty{"cue_ball_in_a_cushion", {{{0, 0}}, game::table::LevelSpot{-185, 0}}, "cue ball outside"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LevelData, SoundLevelsPass) {
  const auto g = game::table::makeTableGeometry(480, 320);
  // Frozen to the cushion and just clear of each other.
  EXPECT_TRUE(game::arcade::levelProblems({{{-100, -85}, {-85, -85}}, std::nullopt}, g).empty());
}

TEST(LevelData, NoTwoLevelsAlike) {
  std::set<std::vector<std::pair<int, int>>> seen;
  for (int s = 1; s <= 4; ++s)
    for (int l = 1; l <= 15; ++l) {
      const Level& v = game::arcade::levelEntry(s, l);
      std::vector<std::pair<int, int>> key;
      for (const auto& b : v.balls) key.emplace_back(b.x, b.y);
      // Sorted so that the same balls listed in another order give the same key.
      std::sort(key.begin(), key.end());
      // Added after the sort, so it stays last, and shifted by 1000 so that it cannot pass for a
      // ball: x 180 becomes 1180 and -140 becomes 860. Two levels with the same balls but
      // different cue ball spots therefore count as different.
      if (v.cueBall) key.emplace_back(1000 + v.cueBall->x, v.cueBall->y);
      EXPECT_TRUE(seen.insert(key).second) << name(s, l);
    }
}

TEST(LevelData, LaterStagesHoldMoreBalls) {
  // Difficulty rises: each stage's levels average more balls than the last.
  double previous = 0;
  for (int s = 1; s <= 4; ++s) {
    double sum = 0;
    for (int l = 1; l <= 15; ++l) sum += static_cast<double>(game::arcade::levelEntry(s, l).balls.size());
    // The rise must be strict. Stage one's counts add up to 89, an average of about 5.93, so stage
    // two needs at least 90 balls in its 15 levels.
    EXPECT_GT(sum / 15, previous) << "stage " << s;
    previous = sum / 15;
  }
}

// Goes one step past each end: stages 0 and 5, levels 0 and 16. All four must throw the same text,
// and the failure line is reached only if nothing was thrown.
TEST(LevelData, AnEntryThatIsNotThereStops) {
  for (auto [s, l] : std::vector<std::pair<int, int>>{{0, 1}, {5, 1}, {1, 0}, {4, 16}}) {
    try {
      game::arcade::levelEntry(s, l);
      ADD_FAILURE() << name(s, l);
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "The number of balls must be equal or greater than 0!");
    }
  }
}

}  // namespace
