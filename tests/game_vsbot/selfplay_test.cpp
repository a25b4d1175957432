// Self-play through the real table and rules: frames end, balls stay on the
// table, and a seed replays the same frame.
#include <gtest/gtest.h>

#include "tools/selfplay/selfplay.h"

namespace {

// Runs one test body for each pairing of game mode and user side listed at the bottom, playing six
// seeded frames and then one further seed twice to compare the two results.
struct Case {
  selfplay::Mode mode;
  selfplay::UserSide user;
  const char* name;
};

class SelfPlay : public ::testing::TestWithParam<Case> {};

TEST_P(SelfPlay, FramesEndWithBallsOnTheTableAndReplayBySeed) {
  selfplay::Options o;
  o.mode = GetParam().mode;
  o.user = GetParam().user;
  int finished = 0, shots = 0, fouls = 0;
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    const selfplay::FrameResult r = selfplay::playFrame(o, seed);
    // These checks do not abort the test, so a bad seed is reported and the later seeds still run.
    EXPECT_FALSE(r.stalled) << "seed " << seed;
    EXPECT_EQ(r.ballsOffTable, 0) << "seed " << seed;
    EXPECT_LE(r.shots, o.shotCap);
    EXPECT_GE(r.userShots, 1) << "the user side always breaks";
    if (r.finished) ++finished;
    shots += r.shots;
    fouls += r.fouls;
    int kinds = 0;
    for (const auto& [k, n] : r.foulsByKind) kinds += n;
    // A lower bound, as one foul may count under several kinds: with 3 fouls, a sum of 4 passes
    // and 2 fails.
    EXPECT_GE(kinds, r.fouls) << "every foul has a kind, seed " << seed;
  }
  EXPECT_EQ(finished, 6) << "a frame ran into the shot cap";
  // Six frames of one shot each would total 6, so at least one frame must last longer.
  EXPECT_GT(shots, 6);

  const selfplay::FrameResult a = selfplay::playFrame(o, 42), b = selfplay::playFrame(o, 42);
  EXPECT_EQ(a.shots, b.shots);
  EXPECT_EQ(a.steps, b.steps);
  EXPECT_EQ(a.userWon, b.userWon);
  EXPECT_EQ(a.foulsByKind, b.foulsByKind);
}

// Each name becomes a test name suffix, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Modes, SelfPlay,
                         ::testing::Values(Case{selfplay::Mode::EightBall, selfplay::UserSide::Bot, "EightBot"},
                                           Case{selfplay::Mode::NineBall, selfplay::UserSide::Bot, "NineBot"},
                                           Case{selfplay::Mode::EightBall, selfplay::UserSide::Random, "EightRandom"},
                                           Case{selfplay::Mode::NineBall, selfplay::UserSide::Random, "NineRandom"}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
