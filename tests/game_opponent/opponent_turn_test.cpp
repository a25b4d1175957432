// The search's turn on a worker: the same stroke as the search run in place
// with the same seed on either table, the ball in hand placed there too, and
// a turn given up mid-search is safe.
#include <gtest/gtest.h>

#include "game/modes/opponent/opponent_turn.h"
#include "game/modes/opponent/model_simulator.h"
#include "game/table/sim/pro/make_table_model.h"

namespace {

using game::opponent::Vec;

// The level, layout and view are the same for each seed, so two requests of one kind differ only
// in the random source. The layout is placed relative to the pockets and centre of that kind's own
// table.
game::opponent::TurnRequest request(game::table::TableKind kind, std::uint32_t seed) {
  game::opponent::TurnRequest r;
  r.level = game::opponent::Level::Hard;
  r.table = kind;
  r.geometry = game::table::makeTableGeometry(480, 320);
  r.materials = game::table::TableSetup::eightBall();
  // Made only to read the table's shape, and gone on return. s refers into it, so the layout has
  // to be filled in as plain positions before then.
  const auto sim = game::opponent::makeSimulator(kind, r.geometry, r.materials);
  const game::opponent::TableShape& s = sim->shape();
  // An offset of (40, 30) puts the 3 exactly 50 from the pocket, an easy solid for Hard to find.
  r.layout.balls = {{3, s.pockets[0] + Vec{40, 30}},
                    {11, s.centre + Vec{60, -20}},
                    {8, s.centre + Vec{-90, 40}},
                    {5, s.centre + Vec{20, 60}}};
  r.layout.cue = s.centre + Vec{-20, -10};
  r.view.group = game::opponent::Group::Solid;
  r.seed = seed;
  return r;
}

TEST(OpponentTurn, WorkerPlaysTheStrokeOfTheSearchInPlace) {
  for (game::table::TableKind kind : {game::table::TableKind::Classic, game::table::TableKind::Pro}) {
    const game::opponent::TurnRequest r = request(kind, 42);
    game::opponent::OpponentTurn turn(r);
    const auto sim = game::opponent::makeSimulator(kind, r.geometry, r.materials);
    game::rules::SeededRandom random(42);
    // Takes its parameters from turnParams with the request's level and table. Other parameters,
    // such as another budget, could end the search at a different step and break the equality
    // below.
    game::opponent::Opponent inPlace(game::opponent::turnParams(r.level, r.table), *sim, random);
    const game::opponent::Decision want = inPlace.chooseShot(r.layout, r.view);
    // The decision is fetched before ready() is checked, because the worker may still be searching
    // when the turn has just been made.
    const game::opponent::Decision& got = turn.decision();
    EXPECT_TRUE(turn.ready());
    EXPECT_EQ(got.strike, want.strike) << game::table::tableKindName(kind);
    // Equal step counts show that both searches did the same amount of work, and did not merely
    // arrive at the same stroke.
    EXPECT_EQ(got.steps, want.steps);
    EXPECT_FALSE(got.outOfTime);
    // Another seed, another human error on the same choice.
    game::opponent::OpponentTurn other(request(kind, 43));
    EXPECT_EQ(other.decision().intended, got.intended);
    EXPECT_NE(other.decision().strike, got.strike);
  }
}

TEST(OpponentTurn, BallInHandIsPlacedOnTheWorkerThenShotFromThere) {
  for (game::table::TableKind kind : {game::table::TableKind::Classic, game::table::TableKind::Pro}) {
    game::opponent::TurnRequest r = request(kind, 11);
    r.placeFirst = true;
    r.layout.cue = {-500, -500};  // in hand: wherever it was does not count
    game::opponent::OpponentTurn turn(r);
    ASSERT_TRUE(turn.placesCueBall());
    // As with the decision, the spot is fetched first and placementReady() checked afterwards.
    const Vec at = turn.placement();
    EXPECT_TRUE(turn.placementReady());

    const auto sim = game::opponent::makeSimulator(kind, r.geometry, r.materials);
    game::rules::SeededRandom random(11);
    game::opponent::Opponent inPlace(game::opponent::turnParams(r.level, r.table), *sim, random);
    // The spot must be chosen before the shot here, as on the worker: both calls use one opponent
    // and one random source, so swapping them could change the draws that the stroke gets.
    EXPECT_EQ(at, inPlace.choosePlacement(r.layout, r.view)) << game::table::tableKindName(kind);
    const game::opponent::TableShape& s = sim->shape();
    EXPECT_TRUE(at.x >= s.placeLeft && at.x <= s.placeRight && at.y >= s.placeTop && at.y <= s.placeBottom);
    for (const game::opponent::BallAt& b : r.layout.balls)
      EXPECT_GE(game::opponent::distance(at, b.pos), 2 * s.ballRadius) << "on the " << b.number;

    // The shot is the one the search plays from the spot, with the seed's own error.
    game::opponent::Layout placed = r.layout;
    placed.cue = at;
    const game::opponent::Decision want = inPlace.chooseShot(placed, r.view);
    EXPECT_EQ(turn.decision().strike, want.strike) << game::table::tableKindName(kind);
    EXPECT_EQ(turn.decision().steps, want.steps);
  }
  // A turn without the ball in hand leaves the cue ball where it lies.
  const game::opponent::TurnRequest plain = request(game::table::TableKind::Pro, 3);
  // placeFirst is left at its default, so placement() must hand back the request's own cue
  // position unchanged.
  game::opponent::OpponentTurn turn(plain);
  EXPECT_FALSE(turn.placesCueBall());
  EXPECT_EQ(turn.placement(), plain.layout.cue);
}

TEST(OpponentTurn, AGivenUpTurnFinishesAlone) {
  // Made and dropped at once, many times: the workers finish after their turns are gone.
  for (int i = 0; i < 8; ++i)
    game::opponent::OpponentTurn turn(request(game::table::TableKind::Pro, static_cast<std::uint32_t>(i)));
  // This turn is kept and asked for its decision while workers of the dropped turns may still be
  // running, so it must not depend on them.
  game::opponent::OpponentTurn last(request(game::table::TableKind::Pro, 1));
  EXPECT_GT(last.decision().simulations, 0);
}

TEST(OpponentTurn, StrikesTheFramesTableAsItsSimulatorDoes) {
  for (game::table::TableKind kind : {game::table::TableKind::Classic, game::table::TableKind::Pro}) {
    game::opponent::TurnRequest r = request(kind, 7);
    const auto sim = game::opponent::makeSimulator(kind, r.geometry, r.materials);
    auto t = game::table::makeTableModel(kind, r.geometry, {.sinkOnPocket = true});
    // Copying the request's materials gives this table the same setup as the simulator's. The rack
    // is then emptied so that the spots below are the only object balls.
    game::table::TableSetup setup = r.materials;
    setup.rack = game::table::RackKind::Empty;
    for (const game::opponent::BallAt& b : r.layout.balls)
      setup.spots.push_back({b.number, {b.pos.x, b.pos.y}, game::table::ballTypeName(b.number)});
    setup.cueBall = game::table::Point{r.layout.cue.x, r.layout.cue.y};
    t->setUp(setup);
    // One step before the stroke, with its events read and dropped, keeps anything reported by
    // setting up out of the potted list.
    t->step();
    (void)t->events();
    game::opponent::OpponentTurn turn(r);
    ASSERT_TRUE(turn.strike(*t));
    std::vector<int> potted;
    while (!t->shotOver()) {
      t->step();
      for (const game::table::TableEvent& e : t->events())
        if (e.kind == game::table::TableEventKind::BallPocketed) potted.push_back(e.ball);
    }
    // Checked before the comparison with the simulator, which two empty lists would also pass.
    EXPECT_FALSE(potted.empty()) << "the 3 hangs over pocket 1; " << game::table::tableKindName(kind) << " played "
                                 << turn.decision().kind << " on " << turn.decision().ball;
    // Replays the stroke as played, error included, and compares the lists in order: the same
    // balls must drop in the same sequence on both.
    EXPECT_EQ(sim->simulate(r.layout, turn.decision().strike, game::opponent::Until::AtRest).potted, potted)
        << game::table::tableKindName(kind);
  }
}

}  // namespace
