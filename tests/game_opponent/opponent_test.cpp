// The search opponent on the classic table: it pots what a player would pot,
// places the cue ball where a pot is on, always returns a playable stroke,
// and replays the same from the same seed.
#include <gtest/gtest.h>

#include <cmath>

#include "game/modes/opponent/classic_simulator.h"
#include "game/modes/opponent/opponent.h"
#include "game/table/sim/rack.h"

namespace {

using game::opponent::Level;
using game::opponent::Vec;

// Builds the 480 by 320 table and its simulator afresh wherever it is declared, once per level
// where that is inside a level loop. Members initialise in declaration order and sim is built from
// g, so g must stay above it.
struct Fixture {
  game::table::TableGeometry g = game::table::makeTableGeometry(480, 320);
  game::opponent::ClassicSimulator sim{g, game::table::TableSetup::eightBall()};
  const game::opponent::TableShape& shape() const { return sim.shape(); }
};

// ownDown is the number of solids already potted: 7 means the group is down and the black is on, 6
// leaves one to go. Nothing here ties it to a layout; the count and the balls on the table are set
// separately.
game::opponent::RulesView solids(int ownDown = 0) {
  game::opponent::RulesView v;
  v.game = game::opponent::Game::EightBall;
  v.group = game::opponent::Group::Solid;
  v.ownDown = ownDown;
  return v;
}

// The direction range is half open, so 360 fails and has to come back as 0. Power must exceed
// 0.05, which rejects a zero or barely moving stroke, while full power of 1 and full spin of -1 or
// 1 pass.
bool playable(const game::opponent::Strike& s) {
  return std::isfinite(s.direction) && s.direction >= 0 && s.direction < 360 && s.power > 0.05 && s.power <= 1 &&
         s.side >= -1 && s.side <= 1 && s.follow >= -1 && s.follow <= 1;
}

// A cut into the side pocket 3 and a stripe elsewhere: an open pot.
game::opponent::Layout simpleCut(const game::opponent::TableShape& s) {
  game::opponent::Layout l;
  const Vec side = s.pockets[2];
  // Ball to pocket is (25, -45) and cue ball to this ball is (45, -75), about 29 and 31 degrees
  // off the y axis. The pot is therefore almost straight, and a small error of the hand should
  // still sink it.
  l.balls.push_back({2, side + Vec{-25, 45}});
  l.balls.push_back({12, s.centre + Vec{120, 40}});
  l.balls.push_back({8, s.centre + Vec{-140, 50}});
  l.cue = side + Vec{-70, 120};
  return l;
}

TEST(Opponent, NormalAndHardPotAnOpenBallWithTheStrokeTheyChoose) {
  for (Level level : {Level::Normal, Level::Hard}) {
    Fixture f;
    game::rules::SeededRandom rng(5);
    game::opponent::Opponent bot(level, f.sim, rng);
    const game::opponent::Layout l = simpleCut(f.shape());
    const game::opponent::Decision d = bot.chooseShot(l, solids());
    EXPECT_EQ(d.ball, 2) << game::opponent::levelName(level);
    EXPECT_TRUE(d.kind == "pot" || d.kind == "bank") << d.kind;
    EXPECT_GT(d.simulations, 0);
    EXPECT_TRUE(playable(d.strike));
    // The stroke as chosen pots the ball, and so does the stroke as played.
    for (const game::opponent::Strike& s : {d.intended, d.strike}) {
      const game::opponent::Outcome o = f.sim.simulate(l, s, game::opponent::Until::AtRest);
      EXPECT_EQ(o.firstHit, 2) << game::opponent::levelName(level);
      // Compares the whole list, so another ball dropping along with the 2 fails as well. That
      // needs the run to go on until AtRest, since a late pot has to count.
      EXPECT_EQ(o.potted, std::vector<int>{2}) << game::opponent::levelName(level);
      EXPECT_FALSE(o.cuePocketed);
    }
  }
}

// Both decisions use one layout, with the 5 on the table each time; the view's ownDown is what
// changes, from 7 to 6. The rules view has to settle whether the black is a winning shot, as the
// balls lie the same.
TEST(Opponent, HardPrefersTheBlackOnlyWhenItWins) {
  Fixture f;
  const game::opponent::Layout l = [&] {
    game::opponent::Layout x;
    const Vec p = f.shape().pockets[0];
    const Vec in = game::opponent::unit(f.shape().centre - p);
    // The black lies 50 from the pocket and the cue ball 110 along the same line, 60 behind it, so
    // the black is a dead straight pot in both cases.
    x.balls.push_back({8, p + 50 * in});
    x.balls.push_back({5, f.shape().centre + Vec{60, 60}});
    x.cue = p + 110 * in;
    return x;
  }();
  game::rules::SeededRandom rng(9);
  game::opponent::Opponent bot(Level::Hard, f.sim, rng);
  // Group down: the black is the shot and wins.
  const game::opponent::Decision onBlack = bot.chooseShot(l, solids(7));
  EXPECT_EQ(onBlack.ball, 8);
  EXPECT_EQ(f.sim.simulate(l, onBlack.strike, game::opponent::Until::AtRest).potted, std::vector<int>{8});
  // One solid left: the straight black would lose the frame, so not that.
  const game::opponent::Decision early = bot.chooseShot(l, solids(6));
  const game::opponent::Outcome o = f.sim.simulate(l, early.strike, game::opponent::Until::AtRest);
  // Leaving the black up is not enough by itself: the check after this one wants the 5 struck
  // first, so a stroke that avoids the black by hitting nothing fails too.
  EXPECT_TRUE(std::find(o.potted.begin(), o.potted.end(), 8) == o.potted.end()) << early.kind;
  EXPECT_EQ(o.firstHit, 5) << early.kind;
}

TEST(Opponent, SameSeedSameStrokeAndTheErrorComesFromTheSource) {
  Fixture f;
  const game::opponent::Layout l = simpleCut(f.shape());
  // Each call gets its own source and opponent, so no draw carries over from an earlier decision.
  // a and b are then made from equal inputs, and a and c differ in the seed alone.
  auto decide = [&](Level level, std::uint32_t seed) {
    game::rules::SeededRandom rng(seed);
    game::opponent::Opponent bot(level, f.sim, rng);
    return bot.chooseShot(l, solids());
  };
  const game::opponent::Decision a = decide(Level::Normal, 3), b = decide(Level::Normal, 3),
                                 c = decide(Level::Normal, 4);
  // strike is the stroke after the hand's error and intended the one before it, so a new seed may
  // move strike but must leave intended as it was.
  EXPECT_EQ(a.strike, b.strike);
  EXPECT_EQ(a.intended, c.intended) << "the search itself draws nothing";
  EXPECT_NE(a.strike.direction, c.strike.direction) << "the hand's error comes from the seed";
}

TEST(Opponent, HardAimsCloserThanNormal) {
  // The error alone, measured over many decisions with a search too small to matter.
  Fixture f;
  const game::opponent::Layout l = simpleCut(f.shape());
  double spread[2] = {0, 0};
  const Level levels[2] = {Level::Normal, Level::Hard};
  for (int i = 0; i < 2; ++i) {
    game::opponent::LevelParams p = game::opponent::paramsFor(levels[i]);
    // A budget of one step ends the search early, which keeps the 400 decisions cheap. The shot
    // chosen may be poor, but only the gap between strike and intended is measured.
    p.stepBudget = 1;
    // Both levels start from the same seed, so neither gets a luckier source. It is seeded outside
    // the inner loop, as reseeding for each decision would repeat one error 200 times.
    game::rules::SeededRandom rng(17);
    game::opponent::Opponent bot(p, f.sim, rng);
    for (int k = 0; k < 200; ++k) {
      const game::opponent::Decision d = bot.chooseShot(l, solids());
      // Directions wrap at 360, so plain subtraction would turn the one degree between 359.5 and
      // 0.5 into 359. The absolute value keeps errors to the left and right from cancelling in the
      // sum.
      spread[i] += std::abs(game::opponent::angleDiff(d.strike.direction, d.intended.direction));
    }
    spread[i] /= 200;
  }
  // Without this check a Hard level with no error at all would pass the comparison below.
  EXPECT_GT(spread[1], 0);
  EXPECT_LT(spread[1], spread[0]);
  EXPECT_LT(spread[0], 1.0) << "a small error, degrees";
}

// Layouts with no good answer still give a stroke, in range, within the budget.
TEST(Opponent, BadLayoutsStillYieldAPlayableStroke) {
  Fixture f;
  const game::opponent::TableShape& s = f.shape();
  const double r = s.ballRadius;
  std::vector<std::pair<const char*, game::opponent::Layout>> cases;
  {
    game::opponent::Layout l;  // nothing on the table
    l.cue = s.cueStart;
    cases.push_back({"empty", l});
  }
  {
    game::opponent::Layout l;  // the cue ball boxed in by the other group
    l.cue = s.centre;
    // Six centres 60 degrees apart form a hexagon, so neighbours are as far from each other as
    // from the cue ball: 2 * r + 0.2. The balls do not overlap, and the gaps of 0.2 are far too
    // narrow for the cue ball to leave by.
    for (int i = 0; i < 6; ++i)
      l.balls.push_back({9 + i, s.centre + (2 * r + 0.2) * game::opponent::fromAngle(60.0 * i)});
    l.balls.push_back({3, Vec{s.left + 5, s.top + 5}});
    cases.push_back({"boxed", l});
  }
  {
    game::opponent::Layout l;  // only the other group and the black: no target at all
    l.cue = s.cueStart;
    l.balls.push_back({10, s.centre});
    l.balls.push_back({8, s.centre + Vec{-80, 20}});
    cases.push_back({"noTarget", l});
  }
  {
    game::opponent::Layout l;  // the cue ball frozen to a ball on the cushion
    l.balls.push_back({4, Vec{s.left, s.centre.y}});
    // The centres are exactly 2 * r apart, so the balls touch and a stroke towards the 4 makes
    // contact at once.
    l.cue = Vec{s.left + 2 * r, s.centre.y};
    cases.push_back({"frozen", l});
  }
  for (Level level : {Level::Normal, Level::Hard}) {
    for (const auto& [name, l] : cases) {
      game::rules::SeededRandom rng(2);
      game::opponent::Opponent bot(level, f.sim, rng);
      const game::opponent::Decision d = bot.chooseShot(l, solids(2));
      EXPECT_TRUE(playable(d.strike)) << name;
      EXPECT_FALSE(d.kind.empty()) << name;
      // The budget may be passed by the last simulation only.
      EXPECT_LE(d.steps, bot.params().stepBudget + 60 * 13) << name;
    }
  }
}

TEST(Opponent, OutOfBudgetPlaysTheBestFoundSoFar) {
  Fixture f;
  const game::opponent::Layout l = simpleCut(f.shape());
  game::opponent::LevelParams p = game::opponent::paramsFor(Level::Hard);
  // The budget has to be small enough for the search to run out, yet large enough for at least one
  // simulation to finish, because the checks below need both.
  p.stepBudget = 2000;
  game::rules::SeededRandom rng(1);
  game::opponent::Opponent bot(p, f.sim, rng);
  const game::opponent::Decision d = bot.chooseShot(l, solids());
  EXPECT_TRUE(d.outOfBudget);
  EXPECT_TRUE(playable(d.strike));
  EXPECT_GT(d.simulations, 0);
  EXPECT_NE(d.kind, "fallback") << "something was tried and kept";
}

TEST(Opponent, BallInHandGoesWhereAPotIsOn) {
  Fixture f;
  const game::opponent::TableShape& s = f.shape();
  game::opponent::Layout l;
  l.balls.push_back({6, s.centre + Vec{-100, -40}});
  l.balls.push_back({13, s.centre + Vec{-100, 20}});
  l.balls.push_back({14, s.centre + Vec{50, 30}});
  l.cue = Vec{-1000, -1000};  // in hand: ignored
  for (Level level : {Level::Normal, Level::Hard}) {
    game::rules::SeededRandom rng(4);
    game::opponent::Opponent bot(level, f.sim, rng);
    const Vec at = bot.choosePlacement(l, solids(6));
    EXPECT_TRUE(at.x >= s.placeLeft && at.x <= s.placeRight && at.y >= s.placeTop && at.y <= s.placeBottom);
    // A distance of exactly 2 * ballRadius is allowed: the cue ball may touch another ball but not
    // overlap it.
    for (const game::opponent::BallAt& b : l.balls) EXPECT_GE(game::opponent::distance(b.pos, at), 2 * s.ballRadius);
    game::opponent::Layout from = l;
    from.cue = at;
    const game::opponent::Decision d = bot.chooseShot(from, solids(6));
    EXPECT_EQ(d.ball, 6) << game::opponent::levelName(level) << " " << d.kind << " at " << at.x << "," << at.y
                         << " value " << d.value;
    // Simulates intended rather than strike, so the check is about the chosen spot and shot, and
    // the hand's error cannot spoil it.
    EXPECT_EQ(f.sim.simulate(from, d.intended, game::opponent::Until::AtRest).potted, std::vector<int>{6})
        << game::opponent::levelName(level) << " " << d.kind << " at " << at.x << "," << at.y;
  }
}

TEST(Opponent, BreakIsFirmAtTheRack) {
  Fixture f;
  game::opponent::Layout l;
  for (const game::table::BallSpot& b : game::table::eightBallRack(f.g))
    l.balls.push_back({b.index, {b.position.x, b.position.y}});
  l.cue = f.shape().cueStart;
  game::opponent::RulesView open;
  for (Level level : {Level::Normal, Level::Hard}) {
    game::rules::SeededRandom rng(8);
    game::opponent::Opponent bot(level, f.sim, rng);
    const game::opponent::Decision d = bot.chooseBreak(l, open);
    EXPECT_EQ(d.kind, "break");
    EXPECT_GE(d.strike.power, 0.65);
    const game::opponent::Outcome o = f.sim.simulate(l, d.intended, game::opponent::Until::AtRest);
    // A firstHit of 0 stands for no contact, so this asks only that the break reaches some ball of
    // the rack.
    EXPECT_NE(o.firstHit, 0);
    EXPECT_FALSE(o.cuePocketed) << game::opponent::levelName(level);
  }
}

TEST(Level, NamesParseBackAndEasyIsNotASearch) {
  for (Level l : {Level::Easy, Level::Normal, Level::Hard}) {
    Level back = Level::Easy;
    ASSERT_TRUE(game::opponent::parseLevel(game::opponent::levelName(l), back));
    EXPECT_EQ(back, l);
  }
  // Starts at a level other than Easy, so the check after the failed parse shows that an unknown
  // name leaves the output untouched.
  Level x = Level::Normal;
  EXPECT_FALSE(game::opponent::parseLevel("expert", x));
  EXPECT_EQ(x, Level::Normal);
  // Easy has no search parameters, so a caller must branch on it before asking for them.
  EXPECT_THROW(game::opponent::paramsFor(Level::Easy), std::invalid_argument);
}

TEST(PotChance, StraightBeatsCutAndNearBeatsFar) {
  Fixture f;
  const game::opponent::TableShape& s = f.shape();
  const Vec p = s.pockets[0];
  const Vec in = game::opponent::unit(s.centre - p);
  const Vec ball = p + 60 * in;
  const Vec straight = ball + 80 * in;
  // in and its perpendicular are both unit length, so their sum points 45 degrees off the line to
  // the pocket. The distance to the ball stays 80 as for straight, which leaves the angle as the
  // only difference. The pocket argument counts from 1, so 1 is pockets[0].
  const Vec cut = ball + 80 * game::opponent::unit(in + Vec{in.y, -in.x});
  EXPECT_GT(game::opponent::potChance(s, straight, ball, 1, 0.6), game::opponent::potChance(s, cut, ball, 1, 0.6));
  EXPECT_GT(game::opponent::potChance(s, straight, ball, 1, 0.6),
            game::opponent::potChance(s, ball + 250 * in, ball, 1, 0.6));
  // The same straight shot at two strengths: the softer stroke must have the better chance.
  EXPECT_GT(game::opponent::potChance(s, straight, ball, 1, 0.2), game::opponent::potChance(s, straight, ball, 1, 1.0));
  // The pocket behind the cue ball: no pot.
  EXPECT_EQ(game::opponent::potChance(s, ball - 30 * in, ball, 1, 0.6), 0);
}

}  // namespace
