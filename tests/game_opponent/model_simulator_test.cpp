// The search on the table-model seam: on the Pro table a simulated shot is
// the shot the table plays, the measured shape plans a stroke's speed down
// the cloth, and the search pots an open ball there with the stroke it plays.
#include <gtest/gtest.h>

#include <cmath>

#include "game/modes/opponent/model_simulator.h"
#include "game/modes/opponent/opponent.h"
#include "game/table/sim/pro/make_table_model.h"

namespace {

using game::opponent::Vec;

const game::table::TableGeometry& geometry() {
  static const game::table::TableGeometry g = game::table::makeTableGeometry(480, 320);
  return g;
}

std::unique_ptr<game::table::TableModel> proTable(const game::opponent::Layout& l) {
  auto t = game::table::makeTableModel(game::table::TableKind::Pro, geometry(), {.sinkOnPocket = true});
  game::table::TableSetup setup = game::table::TableSetup::eightBall();
  setup.rack = game::table::RackKind::Empty;
  for (const game::opponent::BallAt& b : l.balls)
    setup.spots.push_back({b.number, {b.pos.x, b.pos.y}, game::table::ballTypeName(b.number)});
  setup.cueBall = game::table::Point{l.cue.x, l.cue.y};
  t->setUp(setup);
  return t;
}

game::opponent::Layout openCut(const game::opponent::TableShape& s) {
  game::opponent::Layout l;
  const Vec side = s.pockets[2];
  l.balls.push_back({2, side + Vec{-25, 45}});
  l.balls.push_back({12, s.centre + Vec{120, 40}});
  l.balls.push_back({8, s.centre + Vec{-140, 50}});
  l.cue = side + Vec{-70, 120};
  return l;
}

TEST(ModelSimulator, ProShotIsTheShotTheTablePlays) {
  game::opponent::ModelSimulator sim(game::table::TableKind::Pro, geometry(), game::table::TableSetup::eightBall());
  const game::opponent::Layout l = openCut(sim.shape());
  const Vec toBall = l.balls[0].pos - l.cue;
  // Straight at the 2, with side and draw, a soft one and a stroke that scatters the table.
  const game::opponent::Strike strikes[] = {{game::opponent::angleOf(toBall), 0.3, 0, 0},
                                            {game::opponent::angleOf(toBall) + 2, 0.5, 0.6, -0.5},
                                            {game::opponent::angleOf(toBall) - 4, 0.1, 0, 0.3},
                                            {0, 1, -0.4, 0.4}};
  for (const game::opponent::Strike& s : strikes) {
    const game::opponent::Outcome o = sim.simulate(l, s, game::opponent::Until::AtRest);
    auto t = proTable(l);
    ASSERT_TRUE(game::opponent::strikeModel(*t, s));
    int firstHit = 0;
    std::vector<int> potted;
    bool cuePocketed = false;
    while (!t->shotOver()) {
      t->step();
      for (const game::table::TableEvent& e : t->events()) {
        if (e.kind == game::table::TableEventKind::CueBallHit && firstHit == 0) firstHit = e.ball;
        if (e.kind == game::table::TableEventKind::BallPocketed) potted.push_back(e.ball);
        if (e.kind == game::table::TableEventKind::CueBallPocketed) cuePocketed = true;
      }
    }
    EXPECT_EQ(o.firstHit, firstHit) << s.direction;
    EXPECT_EQ(o.potted, potted) << s.direction;
    EXPECT_EQ(o.cuePocketed, cuePocketed) << s.direction;
    const game::opponent::Layout real = game::opponent::layoutOf(*t);
    ASSERT_EQ(o.after.balls.size(), real.balls.size());
    if (!cuePocketed) EXPECT_LT(game::opponent::distance(o.after.cue, real.cue), 3.0) << s.direction;
    for (std::size_t i = 0; i < real.balls.size(); ++i)
      EXPECT_LT(game::opponent::distance(o.after.balls[i].pos, real.balls[i].pos), 3.0) << s.direction;
  }
}

TEST(ModelSimulator, ProShapeFromTheTablesRunning) {
  game::opponent::ModelSimulator sim(game::table::TableKind::Pro, geometry(), game::table::TableSetup::eightBall());
  const game::opponent::TableShape& s = sim.shape();
  // Full power is four table lengths a second: the cloth's length between the end cushions' faces.
  const double length = s.right - s.left + 2 * s.ballRadius;
  EXPECT_NEAR(s.fullStrokeSpeed, 4 * length, 0.1 * length);
  ASSERT_GT(s.slowingPerUnit, 0);
  // The search plans a stroke's speed down the cloth as lost evenly per unit travelled: within a
  // quarter of the table's own speed over the runs and strengths a pot is played with.
  for (double power : {0.15, 0.3, 0.45}) {
    game::opponent::Layout alone;
    alone.cue = {s.left + s.ballRadius, s.centre.y};
    for (double run : {60.0, 120.0, 200.0}) {
      auto t = proTable(alone);
      ASSERT_TRUE(game::opponent::strikeModel(*t, {0, power, 0, 0}));
      double speed = -1;
      for (int i = 0; i < 600 && speed < 0; ++i) {
        t->step();
        const auto cue = t->ball(game::table::kCueBall);
        ASSERT_TRUE(cue);
        if (cue->position.x - alone.cue.x >= run) speed = std::hypot(cue->velocity.x, cue->velocity.y);
      }
      ASSERT_GT(speed, 0) << power << " " << run;
      EXPECT_NEAR(power * s.fullStrokeSpeed - s.slowingPerUnit * run, speed, 0.25 * speed) << power << " " << run;
    }
  }
}

TEST(ModelSimulator, SearchPotsAnOpenBallOnTheProTable) {
  game::opponent::ModelSimulator sim(game::table::TableKind::Pro, geometry(), game::table::TableSetup::eightBall());
  const game::opponent::Layout l = openCut(sim.shape());
  game::opponent::RulesView solids;
  solids.group = game::opponent::Group::Solid;
  for (game::opponent::Level level : {game::opponent::Level::Normal, game::opponent::Level::Hard}) {
    game::rules::SeededRandom rng(7);
    game::opponent::Opponent bot(level, sim, rng);
    const game::opponent::Decision d = bot.chooseShot(l, solids);
    EXPECT_EQ(d.ball, 2) << game::opponent::levelName(level);
    auto t = proTable(l);
    ASSERT_TRUE(game::opponent::strikeModel(*t, d.strike));
    bool potted2 = false, cuePocketed = false;
    while (!t->shotOver()) {
      t->step();
      for (const game::table::TableEvent& e : t->events()) {
        potted2 = potted2 || (e.kind == game::table::TableEventKind::BallPocketed && e.ball == 2);
        cuePocketed = cuePocketed || e.kind == game::table::TableEventKind::CueBallPocketed;
      }
    }
    EXPECT_TRUE(potted2) << game::opponent::levelName(level) << " " << d.kind;
    EXPECT_FALSE(cuePocketed);
  }
}

// The Pro break scatters the rack chaotically: Hard's break is judged under
// its own hand, so over seeded racks it keeps the table (a legal pot) more
// often than the plain full stroke at the apex, played under the same hand.
TEST(ModelSimulator, HardBreakKeepsTheTableMoreOftenThanTheFullStrokeAtTheApex) {
  game::table::TableSetup setup = game::table::TableSetup::eightBall();
  game::opponent::ModelSimulator sim(game::table::TableKind::Pro, geometry(), setup);
  const game::opponent::LevelParams p = game::opponent::paramsFor(game::opponent::Level::Hard, game::table::TableKind::Pro);
  game::opponent::RulesView open;
  int hardKept = 0, apexKept = 0, hardFouls = 0, apexFouls = 0;
  for (std::uint32_t seed = 21; seed < 25; ++seed) {
    setup.rackSeed = seed;
    auto t = game::table::makeTableModel(game::table::TableKind::Pro, geometry(), {.sinkOnPocket = false});
    t->setUp(setup);
    const game::opponent::Layout rack = game::opponent::layoutOf(*t);
    game::rules::SeededRandom rng(seed);
    game::opponent::Opponent bot(p, sim, rng);
    const game::opponent::Decision d = bot.chooseBreak(rack, open);
    ASSERT_EQ(d.kind, "break");
    const game::opponent::BallAt* apex = &rack.balls.front();
    for (const game::opponent::BallAt& b : rack.balls)
      if (game::opponent::distance(rack.cue, b.pos) < game::opponent::distance(rack.cue, apex->pos)) apex = &b;
    const game::opponent::Strike full{game::opponent::angleOf(apex->pos - rack.cue), 1.0, 0, 0};
    // The same draws of the hand for both strokes.
    game::rules::SeededRandom hand(seed * 7 + 1);
    for (int h = 0; h < 10; ++h) {
      const double da = p.aimErrorDeg * ((hand.below(2001) - 1000) / 1000.0) * 2;
      const double dp = p.powerError * ((hand.below(2001) - 1000) / 1000.0) * 2;
      for (const bool isHard : {true, false}) {
        game::opponent::Strike s = isHard ? d.intended : full;
        s.direction += da;
        s.power = std::min(1.0, s.power * (1 + dp));
        const game::opponent::Verdict v =
            game::opponent::judge(open, rack, sim.simulate(rack, s, game::opponent::Until::AtRest));
        const bool kept = v.keepsTurn && !v.foul;
        (isHard ? hardKept : apexKept) += kept;
        (isHard ? hardFouls : apexFouls) += v.foul || v.loses;
      }
    }
  }
  EXPECT_GE(hardKept, apexKept + 8) << "of 40 breaks each";
  EXPECT_LE(hardFouls, apexFouls + 2);
}

}  // namespace
