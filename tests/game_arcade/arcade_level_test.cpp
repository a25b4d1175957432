/*
 * Feeds an arcade level's rules hand-made table events on a hand-moved clock and checks cues,
 * score, outcome and the notices they queue. Driver joins clock and rules: at() and wait() advance
 * the rules to the new time, at() then hands over its event, and miss() plays a whole shot that
 * pots nothing. Penalties take time to land, so a test waits before it reads the cue count, or
 * does not wait where the loss must be immediate. The Progress fixture at the end checks that a
 * win moves the saved stage on, using a store in a temporary directory.
 */
#include "game/modes/arcade/arcade_level.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/modes/arcade/rating.h"

namespace {

using game::arcade::ArcadeLevel;
using game::arcade::Outcome;
using K = game::table::TableEventKind;

game::table::TableEvent cueBallPocketed() {
  game::table::TableEvent e;
  e.kind = K::CueBallPocketed;
  e.pocket = 2;
  e.first = true;
  return e;
}
// The default speed suits pots whose speed does not matter; the winning-pot test passes 30 to get
// the flash.
game::table::TableEvent pot(int ball, double speed = 10) {
  game::table::TableEvent e;
  e.kind = K::BallPocketed;
  e.ball = ball;
  e.pocket = 1;
  e.speed = speed;
  return e;
}
game::table::TableEvent atRest() {
  game::table::TableEvent e;
  e.kind = K::AtRest;
  return e;
}

// Drives the rules on a clock: each shot starts with a strike and its events
// arrive at the given times.
struct Driver {
  ArcadeLevel rules;
  // In milliseconds. at() sets it outright while wait() and miss() add to it, so the time given to
  // at() must not lie before what earlier waits have reached.
  double now = 0;
  explicit Driver(int balls) : rules(balls) {}
  void at(double t, const game::table::TableEvent& e) {
    now = t;
    // Time moves before the event is applied, so a penalty due by t has landed when the rules
    // judge the event. The other way round, the event would meet a cue count that is out of date.
    rules.advance(now);
    rules.onEvent(e, now, {100, 100});
  }
  void wait(double ms) {
    now += ms;
    rules.advance(now);
  }
  // A shot with no pot: it comes to rest 1000 ms after the strike, and its penalty starts at that
  // moment, not at the strike.
  void miss() {
    rules.strike();
    at(now + 1000, atRest());
  }
};

// Four misses bring the count from 5 to 1, each after its penalty has landed. The fifth is checked
// with no wait: a miss that takes the last cue loses as soon as the balls rest.
TEST(ArcadeLevel, FiveMissesCountDownThenLoseAtZero) {
  Driver d(3);
  std::vector<int> seen{d.rules.getRemainingCue()};
  for (int i = 0; i < 4; ++i) {
    d.miss();
    // Without this wait the penalty would still be flying and the count pushed below would be the
    // old one.
    d.wait(game::arcade::kPenaltyMs);
    seen.push_back(d.rules.getRemainingCue());
    EXPECT_EQ(d.rules.outcome(), Outcome::Playing);
  }
  EXPECT_EQ(seen, (std::vector<int>{5, 4, 3, 2, 1}));
  d.miss();
  EXPECT_EQ(d.rules.outcome(), Outcome::Lost);
  EXPECT_EQ(d.rules.getRemainingCue(), 0);
}

// Steps through one penalty by its age: nothing new at 799 ms, it moves at 800, sounds at 900, and
// the cue goes at 1200. The waits of one millisecond pin each boundary from both sides.
TEST(ArcadeLevel, PenaltyLandsAfterItsTextHasFlown) {
  Driver d(2);
  d.miss();  // penalty starts at 1000
  // Taking the notices empties the queue, so each call returns just those raised since the last
  // one.
  auto kinds = [&] {
    std::vector<game::arcade::Notice::Kind> k;
    for (const auto& n : d.rules.takeNotices()) k.push_back(n.kind);
    return k;
  };
  EXPECT_EQ(kinds(), (std::vector<game::arcade::Notice::Kind>{game::arcade::Notice::Kind::PenaltyStarted,
                                                              game::arcade::Notice::Kind::ShotOver}));
  d.wait(799);
  EXPECT_TRUE(kinds().empty());
  d.wait(1);
  EXPECT_EQ(kinds(), std::vector<game::arcade::Notice::Kind>{game::arcade::Notice::Kind::PenaltyMoves});
  d.wait(100);
  EXPECT_EQ(kinds(), std::vector<game::arcade::Notice::Kind>{game::arcade::Notice::Kind::PenaltySound});
  d.wait(299);
  // At 1199 ms the cue is still there, though the penalty has already moved and sounded.
  EXPECT_EQ(d.rules.getRemainingCue(), 5);
  d.wait(1);
  EXPECT_EQ(d.rules.getRemainingCue(), 4);
  EXPECT_EQ(kinds(), std::vector<game::arcade::Notice::Kind>{game::arcade::Notice::Kind::CueLowered});
}

struct ScratchCase {
  const char* name;
  int cuesBefore;
  bool alsoPots;
  int cuesAfter;
  Outcome outcome;
};

class Scratch : public ::testing::TestWithParam<ScratchCase> {};

// The pocketed cue ball costs one cue and a shot without a pot costs another. From 5 cues that
// leaves 3, or 4 when a ball is potted as well.
TEST_P(Scratch, CostsByWhatElseTheShotDid) {
  const auto& c = GetParam();
  Driver d(3);
  d.rules.setRemainingCue(c.cuesBefore);
  d.rules.strike();
  d.at(300, cueBallPocketed());
  if (c.alsoPots) d.at(400, pot(1));
  d.at(1000, atRest());
  // Longer than the 1200 ms a penalty takes, so both possible penalties have landed before the
  // count is read.
  d.wait(5000);
  EXPECT_EQ(d.rules.outcome(), c.outcome);
  EXPECT_EQ(d.rules.getRemainingCue(), c.cuesAfter);
}

INSTANTIATE_TEST_SUITE_P(ArcadeLevel, Scratch,
                         ::testing::Values(ScratchCase{"potless_costs_two", 5, false, 3, Outcome::Playing},
                                           ScratchCase{"with_a_pot_costs_one", 5, true, 4, Outcome::Playing},
                                           ScratchCase{"at_one_loses", 1, true, 0, Outcome::Lost},
                                           // The pocket's penalty is still flying when the shot
                                           // ends; the miss would take the last cue.
                                           ScratchCase{"potless_at_two_loses", 2, false, 0, Outcome::Lost}),
                         [](const auto& info) { return std::string(info.param.name); });

// The scene gives the controls back at ShotOver and starts the ball in hand at
// Foul; a ShotOver first would clear the foul before the ball in hand begins.
TEST(ArcadeLevel, AScratchEndsItsShotWithAFoulAloneAndTheNextShotIsPlain) {
  Driver d(3);
  // Keeps just the two kinds that can end a shot, in order, so penalty notices do not disturb the
  // comparison. It also empties the queue between the two shots.
  auto endings = [&] {
    std::vector<game::arcade::Notice::Kind> k;
    for (const auto& n : d.rules.takeNotices())
      if (n.kind == game::arcade::Notice::Kind::Foul || n.kind == game::arcade::Notice::Kind::ShotOver)
        k.push_back(n.kind);
    return k;
  };
  d.rules.strike();
  d.at(300, cueBallPocketed());
  d.at(1000, atRest());
  EXPECT_EQ(endings(), std::vector<game::arcade::Notice::Kind>{game::arcade::Notice::Kind::Foul});
  // The foul flag is already cleared when the shot has ended, which is why the next miss ends with
  // a plain ShotOver.
  EXPECT_FALSE(d.rules.isFoul());
  d.wait(5000);
  d.miss();
  EXPECT_EQ(endings(), std::vector<game::arcade::Notice::Kind>{game::arcade::Notice::Kind::ShotOver});
}

// The outcome is read straight after the pocketing, with no wait and no rest: with one cue left
// the loss does not wait for the penalty to fly. Both balls are then potted, which would win a
// level still in play.
TEST(ArcadeLevel, ScratchAtOneLosesAtTheInstant) {
  Driver d(2);
  d.rules.setRemainingCue(1);
  d.rules.strike();
  d.at(200, cueBallPocketed());
  EXPECT_EQ(d.rules.outcome(), Outcome::Lost);
  EXPECT_EQ(d.rules.getRemainingCue(), 0);
  // What the rest of the shot does changes nothing.
  d.at(300, pot(1));
  d.at(400, pot(2));
  EXPECT_EQ(d.rules.outcome(), Outcome::Lost);
  EXPECT_EQ(d.rules.score(), 0);
}

TEST(ArcadeLevel, LastPotWinsWhileBallsStillRollAndDropsTheFlyingPenalty) {
  Driver d(2);
  d.rules.strike();
  d.at(100, pot(1));
  d.at(200, cueBallPocketed());  // penalty under way
  EXPECT_EQ(d.rules.pendingPenalties(), 1);
  // Pots the second of two balls while the penalty begun at 200 is in flight. The win comes at
  // once, without waiting for rest, and the score is 2 × 100.
  d.at(300, pot(2, 30));
  EXPECT_EQ(d.rules.outcome(), Outcome::Won);
  EXPECT_EQ(d.rules.score(), 200);
  const auto notices = d.rules.takeNotices();
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().kind, game::arcade::Notice::Kind::Won);
  EXPECT_TRUE(notices[notices.size() - 2].flash);  // the winning pot was fast
  // The rest of the shot: no rest, no penalty landing, no second win.
  d.wait(5000);
  d.at(6000, atRest());
  // The penalty would have landed at 1400 and the clock has reached 6000, so a full count of 5
  // shows that the win cancelled it.
  EXPECT_EQ(d.rules.getRemainingCue(), 5);
  EXPECT_EQ(d.rules.pendingPenalties(), 0);
  EXPECT_TRUE(d.rules.takeNotices().empty());
}

// Ball 2 reports two pocketings but counts once, for 100 points. The flag for a pot in this shot
// is down again after the shot, so the next one has to earn its own.
TEST(ArcadeLevel, PotsScoreOncePerBallAndAShotThatPotsCostsNothing) {
  Driver d(3);
  d.rules.strike();
  d.at(100, pot(2));
  d.at(150, pot(2));  // a second pocket contact of the same ball
  d.at(1000, atRest());
  d.wait(5000);
  EXPECT_EQ(d.rules.potted(), 1);
  EXPECT_EQ(d.rules.score(), 100);
  EXPECT_EQ(d.rules.getRemainingCue(), 5);
  EXPECT_FALSE(d.rules.pottedThisShot());
}

// With no balls, the number potted equals the number on the table from the start, so comparing the
// two would be enough to declare a win that must not happen.
TEST(ArcadeLevel, AnEmptyLevelIsNeverWon) {
  Driver d(0);
  d.rules.strike();
  d.at(1000, atRest());
  EXPECT_EQ(d.rules.outcome(), Outcome::Playing);
}

// The count may be 0 to 5, both ends included. The values just outside, -1 and 6, must throw with
// exactly this text.
TEST(ArcadeLevel, RemainingCueOutOfRangeStops) {
  ArcadeLevel rules(1);
  for (int bad : {-1, 6}) {
    try {
      rules.setRemainingCue(bad);
      ADD_FAILURE() << bad << " accepted";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "The number of remaining cue out of bound!");
    }
  }
  rules.setRemainingCue(0);
  rules.setRemainingCue(5);
  EXPECT_EQ(rules.getRemainingCue(), 5);
}

// The figure is the level's ball count over the strikes, whether or not anything was potted: 3 / 2
// gives 1.50 and, after five more strikes, 3 / 7 gives 0.43. The leading space fills the width of
// five.
TEST(ArcadeLevel, AccuracyTextIsFiveWideWithTwoDecimals) {
  ArcadeLevel rules(3);
  rules.strike();
  rules.strike();
  EXPECT_EQ(rules.accuracyText(), " 1.50");
  for (int i = 0; i < 5; ++i) rules.strike();
  EXPECT_EQ(rules.accuracyText(), " 0.43");
}

class Progress : public ::testing::Test {
 protected:
  // Named after the running test, which GoogleTest has already set when the fixture's members are
  // initialised.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("arcade_progress_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(Progress, WinUnlocksTheNextLevelAndLevelFifteenStaysFifteen) {
  game::SavedDataStore store(dir, {}, [](const std::string&) {});
  game::SavedData record;
  record.stage2 = 3;
  EXPECT_TRUE(game::arcade::storeLevelWon(record, 2, 3, store).changed);
  EXPECT_EQ(record.stage2, 4);
  EXPECT_TRUE(std::filesystem::exists(store.filePath()));
  // With the file gone, its absence at the end proves that neither of the next two calls saved
  // anything.
  std::filesystem::remove(store.filePath());
  // An earlier level won again writes nothing.
  EXPECT_FALSE(game::arcade::storeLevelWon(record, 2, 1, store).changed);
  EXPECT_EQ(record.stage2, 4);
  // Level 15 is the last, so winning it has nothing to unlock: the stage stays at 15 and no change
  // is reported.
  record.stage3 = 15;
  EXPECT_FALSE(game::arcade::storeLevelWon(record, 3, 15, store).changed);
  EXPECT_EQ(record.stage3, 15);
  EXPECT_FALSE(std::filesystem::exists(store.filePath()));
}

}  // namespace
