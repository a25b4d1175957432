// Self-play with the search levels: frames between any two levels end, the
// figures of each side add up, and a seed replays the same frame.
#include <gtest/gtest.h>

#include "tools/selfplay/selfplay.h"

namespace {

using game::opponent::Level;

TEST(SelfPlayLevels, FramesEndAndEachSideCountsItsOwn) {
  struct Case {
    selfplay::Mode mode;
    Level user, bot;
    std::uint32_t seed;  // odd: the bot's side breaks
    game::table::TableKind table = game::table::TableKind::Classic;
  };
  constexpr auto kPro = game::table::TableKind::Pro;
  for (const Case c : {Case{selfplay::Mode::NineBall, Level::Normal, Level::Easy, 3},
                       Case{selfplay::Mode::EightBall, Level::Easy, Level::Normal, 4},
                       Case{selfplay::Mode::NineBall, Level::Hard, Level::Normal, 6},
                       Case{selfplay::Mode::EightBall, Level::Easy, Level::Easy, 7, kPro},
                       Case{selfplay::Mode::EightBall, Level::Hard, Level::Normal, 8, kPro},
                       Case{selfplay::Mode::NineBall, Level::Easy, Level::Hard, 9, kPro},
                       Case{selfplay::Mode::NineBall, Level::Normal, Level::Easy, 10, kPro}}) {
    selfplay::Options o;
    o.mode = c.mode;
    o.table = c.table;
    o.userLevel = c.user;
    o.botLevel = c.bot;
    o.breaks = selfplay::Breaks::Alternate;
    const selfplay::FrameResult r = selfplay::playFrame(o, c.seed);
    EXPECT_TRUE(r.finished) << c.seed;
    EXPECT_FALSE(r.stalled);
    EXPECT_EQ(r.ballsOffTable, 0);
    EXPECT_EQ(r.side[0].shots + r.side[1].shots, r.shots);
    EXPECT_EQ(r.side[0].legalPots + r.side[1].legalPots, r.legalPots);
    EXPECT_EQ(r.side[0].fouls + r.side[1].fouls, r.fouls);
    EXPECT_EQ(r.side[0].shots, r.userShots);
    const int breaker = c.seed & 1u ? 1 : 0;
    EXPECT_TRUE(r.side[breaker].broke);
    EXPECT_FALSE(r.side[1 - breaker].broke);
    EXPECT_GE(r.side[breaker].shots, 1);
    for (int s = 0; s < 2; ++s) EXPECT_EQ(r.side[s].thinkMs.size(), static_cast<std::size_t>(r.side[s].shots));
    EXPECT_EQ(r.side[breaker].ranOut, r.userWon == (breaker == 0) && r.side[1 - breaker].shots == 0);
  }
}

TEST(SelfPlayLevels, SeedReplaysTheFrame) {
  // Only the step budget bounds a search, so a frame replays shot for shot
  // however busy the machine is while it thinks.
  struct Case {
    selfplay::Mode mode;
    Level user, bot;
    game::table::TableKind table;
  };
  for (const Case& c : {Case{selfplay::Mode::NineBall, Level::Normal, Level::Normal, game::table::TableKind::Classic},
                        Case{selfplay::Mode::EightBall, Level::Hard, Level::Hard, game::table::TableKind::Pro}}) {
    selfplay::Options o;
    o.mode = c.mode;
    o.userLevel = c.user;
    o.botLevel = c.bot;
    o.table = c.table;
    o.breaks = selfplay::Breaks::Alternate;
    const selfplay::FrameResult a = selfplay::playFrame(o, 11), b = selfplay::playFrame(o, 11);
    SCOPED_TRACE(game::table::tableKindName(c.table));
    EXPECT_EQ(a.shots, b.shots);
    EXPECT_EQ(a.steps, b.steps);
    EXPECT_EQ(a.userWon, b.userWon);
    EXPECT_EQ(a.foulsByKind, b.foulsByKind);
  }
}

// The old invocation (--user bot, the user breaking) plays exactly the frames it did.
TEST(SelfPlayLevels, EasyAgainstEasyIsTheOldSelfPlay) {
  struct Pinned {
    selfplay::Mode mode;
    selfplay::UserSide user;
    std::uint32_t seed;
    int shots;
    std::int64_t steps;
    bool userWon;
  };
  const Pinned pinned[] = {
      // Recorded before the search levels existed; again once the classic
      // table put its slow balls to sleep and let soft contacts bounce, and
      // once more when slow balls came to bounce off the cushions.
      {selfplay::Mode::EightBall, selfplay::UserSide::Bot, 1, 45, 16289, false},
      {selfplay::Mode::EightBall, selfplay::UserSide::Random, 2, 39, 14693, false},
      {selfplay::Mode::NineBall, selfplay::UserSide::Bot, 3, 22, 7528, false},
      {selfplay::Mode::NineBall, selfplay::UserSide::Random, 4, 36, 12024, false},
  };
  for (const Pinned p : pinned) {
    selfplay::Options o;
    o.mode = p.mode;
    o.user = p.user;
    const selfplay::FrameResult r = selfplay::playFrame(o, p.seed);
    EXPECT_EQ(r.shots, p.shots) << p.seed;
    EXPECT_EQ(r.steps, p.steps) << p.seed;
    EXPECT_EQ(r.userWon, p.userWon) << p.seed;
  }
}

}  // namespace
