// The search on the table-model seam: on the Pro table a simulated shot is
// the shot the table plays, the measured shape plans a stroke's speed down
// the cloth, and the search pots an open ball there with the stroke it plays.
#include <gtest/gtest.h>

#include <cmath>

#include "game/modes/opponent/model_simulator.h"
#include "game/modes/opponent/opponent.h"
#include "game/table/sim/pro/make_table_model.h"

namespace {

using opponent::Vec;

const table::TableGeometry& geometry() {
    static const table::TableGeometry g = table::makeTableGeometry(480, 320);
    return g;
}

std::unique_ptr<table::TableModel> proTable(const opponent::Layout& l) {
    auto t = table::makeTableModel(table::TableKind::Pro, geometry(), {.sinkOnPocket = true});
    table::TableSetup setup = table::TableSetup::eightBall();
    setup.rack = table::RackKind::Empty;
    for (const opponent::BallAt& b : l.balls) setup.spots.push_back({b.number, {b.pos.x, b.pos.y}, table::ballTypeName(b.number)});
    setup.cueBall = table::Point{l.cue.x, l.cue.y};
    t->setUp(setup);
    return t;
}

opponent::Layout openCut(const opponent::TableShape& s) {
    opponent::Layout l;
    const Vec side = s.pockets[2];
    l.balls.push_back({2, side + Vec{-25, 45}});
    l.balls.push_back({12, s.centre + Vec{120, 40}});
    l.balls.push_back({8, s.centre + Vec{-140, 50}});
    l.cue = side + Vec{-70, 120};
    return l;
}

TEST(ModelSimulator, ProShotIsTheShotTheTablePlays) {
    opponent::ModelSimulator sim(table::TableKind::Pro, geometry(), table::TableSetup::eightBall());
    const opponent::Layout l = openCut(sim.shape());
    const Vec toBall = l.balls[0].pos - l.cue;
    // Straight at the 2, with side and draw, a soft one and a stroke that scatters the table.
    const opponent::Strike strikes[] = {{opponent::angleOf(toBall), 0.3, 0, 0},
                                        {opponent::angleOf(toBall) + 2, 0.5, 0.6, -0.5},
                                        {opponent::angleOf(toBall) - 4, 0.1, 0, 0.3},
                                        {0, 1, -0.4, 0.4}};
    for (const opponent::Strike& s : strikes) {
        const opponent::Outcome o = sim.simulate(l, s, opponent::Until::AtRest);
        auto t = proTable(l);
        ASSERT_TRUE(opponent::strikeModel(*t, s));
        int firstHit = 0;
        std::vector<int> potted;
        bool cuePocketed = false;
        while (!t->shotOver()) {
            t->step();
            for (const table::TableEvent& e : t->events()) {
                if (e.kind == table::TableEventKind::CueBallHit && firstHit == 0) firstHit = e.ball;
                if (e.kind == table::TableEventKind::BallPocketed) potted.push_back(e.ball);
                if (e.kind == table::TableEventKind::CueBallPocketed) cuePocketed = true;
            }
        }
        EXPECT_EQ(o.firstHit, firstHit) << s.direction;
        EXPECT_EQ(o.potted, potted) << s.direction;
        EXPECT_EQ(o.cuePocketed, cuePocketed) << s.direction;
        const opponent::Layout real = opponent::layoutOf(*t);
        ASSERT_EQ(o.after.balls.size(), real.balls.size());
        if (!cuePocketed) EXPECT_LT(opponent::distance(o.after.cue, real.cue), 3.0) << s.direction;
        for (std::size_t i = 0; i < real.balls.size(); ++i)
            EXPECT_LT(opponent::distance(o.after.balls[i].pos, real.balls[i].pos), 3.0) << s.direction;
    }
}

TEST(ModelSimulator, ProShapeFromTheTablesRunning) {
    opponent::ModelSimulator sim(table::TableKind::Pro, geometry(), table::TableSetup::eightBall());
    const opponent::TableShape& s = sim.shape();
    // Full power is four table lengths a second: the cloth's length between the end cushions' faces.
    const double length = s.right - s.left + 2 * s.ballRadius;
    EXPECT_NEAR(s.fullStrokeSpeed, 4 * length, 0.1 * length);
    ASSERT_GT(s.slowingPerUnit, 0);
    // The search plans a stroke's speed down the cloth as lost evenly per unit travelled: within a
    // quarter of the table's own speed over the runs and strengths a pot is played with.
    for (double power : {0.15, 0.3, 0.45}) {
        opponent::Layout alone;
        alone.cue = {s.left + s.ballRadius, s.centre.y};
        for (double run : {60.0, 120.0, 200.0}) {
            auto t = proTable(alone);
            ASSERT_TRUE(opponent::strikeModel(*t, {0, power, 0, 0}));
            double speed = -1;
            for (int i = 0; i < 600 && speed < 0; ++i) {
                t->step();
                const auto cue = t->ball(table::kCueBall);
                ASSERT_TRUE(cue);
                if (cue->position.x - alone.cue.x >= run) speed = std::hypot(cue->velocity.x, cue->velocity.y);
            }
            ASSERT_GT(speed, 0) << power << " " << run;
            EXPECT_NEAR(power * s.fullStrokeSpeed - s.slowingPerUnit * run, speed, 0.25 * speed) << power << " " << run;
        }
    }
}

TEST(ModelSimulator, SearchPotsAnOpenBallOnTheProTable) {
    opponent::ModelSimulator sim(table::TableKind::Pro, geometry(), table::TableSetup::eightBall());
    const opponent::Layout l = openCut(sim.shape());
    opponent::RulesView solids;
    solids.group = opponent::Group::Solid;
    for (opponent::Level level : {opponent::Level::Normal, opponent::Level::Hard}) {
        rules::SeededRandom rng(7);
        opponent::Opponent bot(level, sim, rng);
        const opponent::Decision d = bot.chooseShot(l, solids);
        EXPECT_EQ(d.ball, 2) << opponent::levelName(level);
        auto t = proTable(l);
        ASSERT_TRUE(opponent::strikeModel(*t, d.strike));
        bool potted2 = false, cuePocketed = false;
        while (!t->shotOver()) {
            t->step();
            for (const table::TableEvent& e : t->events()) {
                potted2 = potted2 || (e.kind == table::TableEventKind::BallPocketed && e.ball == 2);
                cuePocketed = cuePocketed || e.kind == table::TableEventKind::CueBallPocketed;
            }
        }
        EXPECT_TRUE(potted2) << opponent::levelName(level) << " " << d.kind;
        EXPECT_FALSE(cuePocketed);
    }
}

}  // namespace
