// The search's turn on a worker: the same stroke as the search run in place
// with the same seed on either table, and a turn given up mid-search is safe.
#include <gtest/gtest.h>

#include "game/modes/opponent/opponent_turn.h"
#include "game/modes/opponent/model_simulator.h"
#include "game/table/sim/pro/make_table_model.h"

namespace {

using opponent::Vec;

opponent::TurnRequest request(table::TableKind kind, std::uint32_t seed) {
    opponent::TurnRequest r;
    r.level = opponent::Level::Hard;
    r.table = kind;
    r.geometry = table::makeTableGeometry(480, 320);
    r.materials = table::TableSetup::eightBall();
    const auto sim = opponent::makeSimulator(kind, r.geometry, r.materials);
    const opponent::TableShape& s = sim->shape();
    r.layout.balls = {{3, s.pockets[0] + Vec{40, 30}}, {11, s.centre + Vec{60, -20}}, {8, s.centre + Vec{-90, 40}},
                      {5, s.centre + Vec{20, 60}}};
    r.layout.cue = s.centre + Vec{-20, -10};
    r.view.group = opponent::Group::Solid;
    r.seed = seed;
    return r;
}

TEST(OpponentTurn, WorkerPlaysTheStrokeOfTheSearchInPlace) {
    for (table::TableKind kind : {table::TableKind::Classic, table::TableKind::Pro}) {
        const opponent::TurnRequest r = request(kind, 42);
        opponent::OpponentTurn turn(r);
        const auto sim = opponent::makeSimulator(kind, r.geometry, r.materials);
        rules::SeededRandom random(42);
        opponent::Opponent inPlace(opponent::turnParams(r.level), *sim, random);
        const opponent::Decision want = inPlace.chooseShot(r.layout, r.view);
        const opponent::Decision& got = turn.decision();
        EXPECT_TRUE(turn.ready());
        EXPECT_EQ(got.strike, want.strike) << table::tableKindName(kind);
        EXPECT_EQ(got.steps, want.steps);
        EXPECT_FALSE(got.outOfTime);
        // Another seed, another human error on the same choice.
        opponent::OpponentTurn other(request(kind, 43));
        EXPECT_EQ(other.decision().intended, got.intended);
        EXPECT_NE(other.decision().strike, got.strike);
    }
}

TEST(OpponentTurn, AGivenUpTurnFinishesAlone) {
    // Made and dropped at once, many times: the workers finish after their turns are gone.
    for (int i = 0; i < 8; ++i) opponent::OpponentTurn turn(request(table::TableKind::Pro, static_cast<std::uint32_t>(i)));
    opponent::OpponentTurn last(request(table::TableKind::Pro, 1));
    EXPECT_GT(last.decision().simulations, 0);
}

TEST(OpponentTurn, StrikesTheFramesTableAsItsSimulatorDoes) {
    for (table::TableKind kind : {table::TableKind::Classic, table::TableKind::Pro}) {
        opponent::TurnRequest r = request(kind, 7);
        const auto sim = opponent::makeSimulator(kind, r.geometry, r.materials);
        auto t = table::makeTableModel(kind, r.geometry, {.sinkOnPocket = true});
        table::TableSetup setup = r.materials;
        setup.rack = table::RackKind::Empty;
        for (const opponent::BallAt& b : r.layout.balls) setup.spots.push_back({b.number, {b.pos.x, b.pos.y}, table::ballTypeName(b.number)});
        setup.cueBall = table::Point{r.layout.cue.x, r.layout.cue.y};
        t->setUp(setup);
        t->step();
        (void)t->events();
        opponent::OpponentTurn turn(r);
        ASSERT_TRUE(turn.strike(*t));
        std::vector<int> potted;
        while (!t->shotOver()) {
            t->step();
            for (const table::TableEvent& e : t->events())
                if (e.kind == table::TableEventKind::BallPocketed) potted.push_back(e.ball);
        }
        EXPECT_FALSE(potted.empty()) << "the 3 hangs over pocket 1";
        EXPECT_EQ(sim->simulate(r.layout, turn.decision().strike, opponent::Until::AtRest).potted, potted)
            << table::tableKindName(kind);
    }
}

}  // namespace
