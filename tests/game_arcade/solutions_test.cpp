#include "game/modes/arcade/solutions.h"

#include <string>

#include <gtest/gtest.h>

#include "game/modes/arcade/rating.h"

namespace {

const std::vector<arcade::LevelSolution>& recorded() {
    static const auto s = arcade::loadSolutions(ARCADE_SOLUTIONS_FILE);
    return s;
}

const arcade::LevelSolution* find(int stage, int level) {
    for (const auto& s : recorded())
        if (s.stage == stage && s.level == level) return &s;
    return nullptr;
}

// Every recorded solution, played through the table and the level's rules,
// still wins within the allowance and earns its stars. A change to the
// physics that moves any shot shows up here.
TEST(RecordedSolutions, EveryLevelIsWonWhenReplayed) {
    table::Table t(arcade::solutionGeometry());
    for (int s = 1; s <= 4; ++s)
        for (int l = 1; l <= 15; ++l) {
            const auto* sol = find(s, l);
            ASSERT_NE(sol, nullptr) << s << "-" << l << " has no recorded solution";
            const auto& level = arcade::levelEntry(s, l);
            const auto r = arcade::replayLevel(t, level, sol->strikes);
            EXPECT_EQ(r.outcome, arcade::Outcome::Won) << s << "-" << l;
            EXPECT_EQ(r.strikesPlayed, static_cast<int>(sol->strikes.size())) << s << "-" << l;
            EXPECT_GE(r.remainingCue, 1);
            EXPECT_EQ(r.score, 100 * static_cast<int>(level.balls.size()));
            const auto rating = arcade::rateLevel(r.score, r.remainingCue, r.accuracy, static_cast<int>(level.balls.size()));
            EXPECT_GT(rating.d, 0) << s << "-" << l;
            EXPECT_GE(rating.stars, 1);
            EXPECT_LE(rating.stars, 3);
        }
}

TEST(RecordedSolutions, ReplayIsBitForBitRepeatable) {
    const auto* sol = find(4, 15);
    ASSERT_NE(sol, nullptr);
    table::Table a(arcade::solutionGeometry()), b(arcade::solutionGeometry());
    auto strikes = sol->strikes;
    strikes.pop_back();  // stop one short, with balls left on the table
    const auto ra = arcade::replayLevel(a, arcade::levelEntry(4, 15), strikes);
    const auto rb = arcade::replayLevel(b, arcade::levelEntry(4, 15), strikes);
    EXPECT_EQ(a.stateHash(), b.stateHash());
    EXPECT_EQ(ra.remainingCue, rb.remainingCue);
    // Without its last strike the level is not won: the replay judges the table.
    EXPECT_EQ(ra.outcome, arcade::Outcome::Playing);
}

TEST(RecordedSolutions, SolutionsFileRoundTrips) {
    const auto file = std::filesystem::temp_directory_path() / "arcade_solutions_roundtrip.json";
    arcade::saveSolutions(file, recorded());
    const auto back = arcade::loadSolutions(file);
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

}  // namespace
