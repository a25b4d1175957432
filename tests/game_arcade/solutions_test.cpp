#include "game/modes/arcade/solutions.h"
#include "game/table/sim/table.h"

#include <cmath>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "game/modes/arcade/rating.h"

namespace {

const std::vector<game::arcade::LevelSolution>& recorded() {
  static const auto s = game::arcade::loadSolutions(ARCADE_SOLUTIONS_FILE);
  return s;
}

const game::arcade::LevelSolution* find(int stage, int level) {
  for (const auto& s : recorded())
    if (s.stage == stage && s.level == level) return &s;
  return nullptr;
}

// Every recorded solution, played through the table and the level's rules,
// still wins within the allowance and earns its stars. A change to the
// physics that moves any shot shows up here.
TEST(RecordedSolutions, EveryLevelIsWonWhenReplayed) {
  game::table::Table t(game::arcade::solutionGeometry());
  for (int s = 1; s <= 4; ++s)
    for (int l = 1; l <= 15; ++l) {
      const auto* sol = find(s, l);
      ASSERT_NE(sol, nullptr) << s << "-" << l << " has no recorded solution";
      const auto& level = game::arcade::levelEntry(s, l);
      const auto r = game::arcade::replayLevel(t, level, sol->strikes);
      EXPECT_EQ(r.outcome, game::arcade::Outcome::Won) << s << "-" << l;
      EXPECT_EQ(r.strikesPlayed, static_cast<int>(sol->strikes.size())) << s << "-" << l;
      EXPECT_GE(r.remainingCue, 1);
      EXPECT_EQ(r.score, 100 * static_cast<int>(level.balls.size()));
      const auto rating =
          game::arcade::rateLevel(r.score, r.remainingCue, r.accuracy, static_cast<int>(level.balls.size()));
      EXPECT_GT(rating.d, 0) << s << "-" << l;
      EXPECT_GE(rating.stars, 1);
      EXPECT_LE(rating.stars, 3);
    }
}

TEST(RecordedSolutions, ReplayIsBitForBitRepeatable) {
  const auto* sol = find(4, 15);
  ASSERT_NE(sol, nullptr);
  game::table::Table a(game::arcade::solutionGeometry()), b(game::arcade::solutionGeometry());
  auto strikes = sol->strikes;
  strikes.pop_back();  // stop one short, with balls left on the table
  const auto ra = game::arcade::replayLevel(a, game::arcade::levelEntry(4, 15), strikes);
  const auto rb = game::arcade::replayLevel(b, game::arcade::levelEntry(4, 15), strikes);
  EXPECT_EQ(a.stateHash(), b.stateHash());
  EXPECT_EQ(ra.remainingCue, rb.remainingCue);
  // Without its last strike the level is not won: the replay judges the table.
  EXPECT_EQ(ra.outcome, game::arcade::Outcome::Playing);
}

TEST(RecordedSolutions, SolutionsFileRoundTrips) {
  const auto file = std::filesystem::temp_directory_path() / "arcade_solutions_roundtrip.json";
  game::arcade::saveSolutions(file, recorded());
  const auto back = game::arcade::loadSolutions(file);
  std::filesystem::remove(file);
  ASSERT_EQ(back.size(), recorded().size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    ASSERT_EQ(back[i].strikes.size(), recorded()[i].strikes.size());
    for (std::size_t k = 0; k < back[i].strikes.size(); ++k) {
      EXPECT_EQ(back[i].strikes[k].angle, recorded()[i].strikes[k].angle);
      EXPECT_EQ(back[i].strikes[k].power, recorded()[i].strikes[k].power);
      EXPECT_EQ(back[i].strikes[k].xOffset, recorded()[i].strikes[k].xOffset);
    }
  }
}

// Found by fuzzing: a level number that does not fit an int was converted
// unchecked (undefined behaviour); such a file is refused like a broken one.
TEST(RecordedSolutions, NumbersOutsideTheirRangeRefuseTheFile) {
  const auto file = std::filesystem::temp_directory_path() / "arcade_solutions_bad_number.json";
  const char* texts[] = {
      R"({"levels": [{"stage": 1e300, "level": 1, "strikes": []}]})",
      R"({"levels": [{"stage": 1, "level": -3e9, "strikes": []}]})",
      R"({"levels": [{"stage": 1, "level": 1, "shotsTried": 1e19, "strikes": []}]})",
  };
  for (const char* text : texts) {
    std::ofstream(file) << text;
    EXPECT_THROW(game::arcade::loadSolutions(file), std::runtime_error) << text;
  }
  std::ofstream(file) << R"({"levels": [{"stage": 2, "level": 15, "shotsTried": 9, "strikes": [[1, 0.5, 0]]}]})";
  const auto ok = game::arcade::loadSolutions(file);
  std::filesystem::remove(file);
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok[0].stage, 2);
  EXPECT_EQ(ok[0].level, 15);
  EXPECT_EQ(ok[0].shotsTried, 9);
}

}  // namespace

namespace {

// The table's own events drive the rules: a cue ball sent straight into a
// corner pocket with nothing potted costs two cues and leaves the ball in hand
// at its start spot.
TEST(PlayShot, ScratchOnTheTableCostsTwoAndRespots) {
  const auto g = game::arcade::solutionGeometry();
  const game::arcade::Level level{{{40, 40}}, game::table::LevelSpot{-150, -60}};
  game::table::Table t(g);
  t.setUp(game::table::TableSetup::arcade(level));
  game::arcade::ArcadeLevel rules(1);
  const auto cue = t.ball(game::table::kCueBall)->position;
  const auto pocket = g.pocket(1).centre;
  const double travel = std::atan2(pocket.y - cue.y, pocket.x - cue.x) * 180 / 3.14159265358979323846;
  const auto shot = game::arcade::playShot(t, rules, {travel + 180, 0.5, 0});
  EXPECT_TRUE(shot.scratched);
  EXPECT_TRUE(shot.settled);
  EXPECT_EQ(shot.potted, 0);
  EXPECT_EQ(rules.pendingPenalties() + game::arcade::kCueAllowance - rules.getRemainingCue(), 2);
  rules.advance(t.nowMs() + game::arcade::kPenaltyMs);
  EXPECT_EQ(rules.getRemainingCue(), 3);
  EXPECT_EQ(rules.outcome(), game::arcade::Outcome::Playing);
  const auto after = t.ball(game::table::kCueBall);
  ASSERT_TRUE(after.has_value());
  // The body keeps single precision.
  EXPECT_NEAR(after->position.x, g.cueStart.x, 1e-3);
  EXPECT_NEAR(after->position.y, g.cueStart.y, 1e-3);
  EXPECT_TRUE(after->active);
}

}  // namespace
