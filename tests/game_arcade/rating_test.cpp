/*
 * Checks how a finished level is rated and how the best rating is kept. The first tests are pure
 * arithmetic on score, cues left and the accuracy text; the BestRating fixture then stores stars
 * through a real SavedDataStore in a temporary directory and reads them back.
 */
#include "game/modes/arcade/rating.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

struct RatingCase {
  const char* name;
  int score, cues;
  const char* accuracy;
  int balls;
  int total, stars;
};

class LevelRating : public ::testing::TestWithParam<RatingCase> {};

TEST_P(LevelRating, TotalAndStars) {
  const auto& c = GetParam();
  const auto r = game::arcade::rateLevel(c.score, c.cues, c.accuracy, c.balls);
  EXPECT_EQ(r.total, c.total);
  // The stars depend on d, the part of the total above 100 points a ball, so a level with more
  // balls is not rated higher for its pots alone.
  EXPECT_EQ(r.d, c.total - c.balls * 100);
  EXPECT_EQ(r.stars, c.stars);
}

// The totals are score + 100 per cue left + the accuracy as a whole percentage, cut off and not
// rounded: 400 + 200 + 56 = 656 for " 0.57". That leaves d at 256, which earns two stars; 200 is
// the least for two and 400 the least for three.
INSTANTIATE_TEST_SUITE_P(Arcade, LevelRating,
                         ::testing::Values(RatingCase{"first_strike", 100, 5, " 1.00", 1, 700, 3},
                                           RatingCase{"fifth_strike", 100, 1, " 0.20", 1, 220, 1},
                                           // 0.57 × 100 is 56.99999999999999 in double precision.
                                           RatingCase{"three_misses", 400, 2, " 0.57", 4, 656, 2},
                                           RatingCase{"eight_clean", 800, 5, " 1.00", 8, 1400, 3},
                                           // Exactly two bands above the base: the higher rating.
                                           RatingCase{"d_400", 400, 3, " 1.00", 4, 800, 3},
                                           RatingCase{"d_200", 100, 1, " 1.00", 1, 300, 2},
                                           RatingCase{"d_199", 100, 0, " 0.99", 1, 199, 1},
                                           RatingCase{"d_399", 400, 3, " 0.99", 4, 799, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// This percentage is rounded, unlike the one inside the total, so " 0.57" gives 57 here but adds
// 56 there.
TEST(LevelRating, AccuracyLineRoundsTheText) {
  EXPECT_EQ(game::arcade::accuracyPercent(" 0.57"), 57);
  EXPECT_EQ(game::arcade::accuracyPercent(" 0.67"), 67);
  EXPECT_EQ(game::arcade::accuracyPercent(" 1.50"), 150);
}

TEST(LevelRating, ContinueStopsAtTheLastLevel) {
  EXPECT_EQ(game::arcade::continueLevel(1), 2);
  EXPECT_EQ(game::arcade::continueLevel(14), 15);
  EXPECT_EQ(game::arcade::continueLevel(15), 15);
}

class BestRating : public ::testing::Test {
 protected:
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("arcade_rating_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  void SetUp() override {
    // The path is the same on each run, so a file left by a run that stopped early has to go
    // before the store can read it.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(BestRating, ALowerRatingNeverReplacesAHigherOne) {
  game::SavedDataStore store(dir, {}, [](const std::string&) {});
  game::SavedData record;
  EXPECT_TRUE(game::arcade::storeBestRating(record, 2, 7, 3, store).changed);
  ASSERT_TRUE(record.stage2Res.has_value());
  EXPECT_EQ(game::starsOf(record, 2, 7), 3);
  // The saved file holds it too.
  EXPECT_EQ(game::starsOf(store.load().record, 2, 7), 3);

  // Removing the file makes its later absence proof that neither a lower nor an equal rating is
  // written.
  std::filesystem::remove(store.filePath());
  EXPECT_FALSE(game::arcade::storeBestRating(record, 2, 7, 1, store).changed);
  EXPECT_FALSE(game::arcade::storeBestRating(record, 2, 7, 3, store).changed);
  EXPECT_EQ(game::starsOf(record, 2, 7), 3);
  EXPECT_FALSE(std::filesystem::exists(store.filePath()));

  // Level 8 has its own entry beside level 7, and a higher rating does replace a lower one, in the
  // saved file as well.
  EXPECT_TRUE(game::arcade::storeBestRating(record, 2, 8, 1, store).changed);
  EXPECT_TRUE(game::arcade::storeBestRating(record, 2, 8, 2, store).changed);
  EXPECT_EQ(game::starsOf(store.load().record, 2, 8), 2);
}

}  // namespace
