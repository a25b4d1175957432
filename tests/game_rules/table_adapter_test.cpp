#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "game/modes/rules/bot.h"
#include "game/modes/rules/eight_ball.h"
#include "game/modes/rules/table_adapter.h"

namespace {

using table::Point;
using table::TableEventKind;

// Runs the shot with every event fed to the rules and the physical effects
// acted on; returns the table events and the rules' events.
struct Played {
    table::TableEvents events;
    rules::GameEvents effects;
};

template <class State>
Played play(table::Table& t, State& st, rules::Random& rng) {
    Played out;
    for (int f = 0; f < 6000 && !t.shotOver(); ++f) {
        t.step();
        for (const auto& e : t.events()) {
            out.events.push_back(e);
            const auto fx = table::feedRules(st, e, rng);
            table::performTableEvents(t, fx);
            out.effects.insert(out.effects.end(), fx.begin(), fx.end());
        }
    }
    return out;
}

TEST(RulesAdapter, BreakShotThroughTheEightBallRules) {
    table::Table t(table::makeTableGeometry(568, 320), table::TableOptions{.sinkOnPocket = false});
    t.setUp(table::TableSetup::eightBall());
    rules::EightBallState st = rules::startEightBallFrame();
    rules::SeededRandom rng(7);
    rules::onStrike(st);
    t.strike(0, 1, 0);
    const auto played = play(t, st, rng);

    std::vector<int> pocketed;
    for (const auto& e : played.events)
        if (e.kind == TableEventKind::BallPocketed) pocketed.push_back(e.ball);
    ASSERT_FALSE(pocketed.empty());
    for (int ball : pocketed) {
        SCOPED_TRACE(ball);
        // The rules asked for the sink; the table took the ball out.
        EXPECT_TRUE(st.sunk[ball]);
        EXPECT_FALSE(t.ball(ball)->active);
    }
    // The first ball down gave out the groups; a ball of the other group in
    // the same shot is a foul that passes the turn with the ball in hand.
    EXPECT_EQ(st.userGroup, rules::groupOf(pocketed.front()));
    const bool mixed = std::any_of(pocketed.begin(), pocketed.end(), [&](int b) {
        return rules::groupOf(b) != rules::groupOf(pocketed.front());
    });
    EXPECT_EQ(st.shot.currentPlayer, mixed ? rules::Player::Bot : rules::Player::User);
    // The rest watch handed over to the end of the shot, which judged the
    // first contact (the apex ball, legal on an open table) and cleared the hits.
    EXPECT_TRUE(std::any_of(played.effects.begin(), played.effects.end(),
                            [](const auto& e) { return std::holds_alternative<rules::ShotOver>(e); }));
    EXPECT_TRUE(st.shot.userHits.empty());
    EXPECT_FALSE(st.frameOver);
    EXPECT_EQ(st.userShots, 1);
}

TEST(RulesAdapter, NineBallBreakThroughTheSameGlue) {
    table::Table t(table::makeTableGeometry(568, 320), table::TableOptions{.sinkOnPocket = false});
    t.setUp(table::TableSetup::nineBall());
    rules::NineBallState st = rules::startNineBallFrame();
    rules::SeededRandom rng(3);
    rules::onStrike(st);
    t.strike(0, 1, 0);
    const auto played = play(t, st, rng);
    ASSERT_TRUE(t.shotOver());
    int pots = 0;
    for (const auto& e : played.events) {
        if (e.kind != TableEventKind::BallPocketed) continue;
        ++pots;
        EXPECT_TRUE(st.sunk[e.ball]) << e.ball;
        EXPECT_FALSE(t.ball(e.ball)->active) << e.ball;
    }
    // After the break the target is the lowest ball the table still holds.
    int lowest = 0;
    for (const auto& b : t.balls())
        if (b.index != table::kCueBall && b.active && (lowest == 0 || b.index < lowest)) lowest = b.index;
    EXPECT_GT(pots, 0);
    EXPECT_EQ(st.lowestOnTable(), lowest);
    EXPECT_EQ(st.targetBall, lowest);
}

TEST(RulesAdapter, RayKindsMapOntoTheRules) {
    const struct {
        table::HitKind kind;
        int index;
        rules::BodyKind expected;
        int expectedIndex;
    } cases[] = {
        {table::HitKind::Nothing, 0, rules::BodyKind::Nothing, 0},
        {table::HitKind::Cushion, 3, rules::BodyKind::Cushion, 0},
        {table::HitKind::Pocket, 5, rules::BodyKind::Pocket, 5},
        {table::HitKind::CueBall, 0, rules::BodyKind::CueBall, 0},
        {table::HitKind::ObjectBall, 12, rules::BodyKind::ObjectBall, 12},
        {table::HitKind::AimSensor, 4, rules::BodyKind::AimSensor, 0},
    };
    for (const auto& c : cases) {
        const auto hit = table::toRulesHit({c.kind, c.index, {}, {}, {}});
        EXPECT_EQ(hit.kind, c.expected);
        EXPECT_EQ(hit.index, c.expectedIndex);
    }
}

TEST(RulesAdapter, BotPotsAStraightBallOnTheRealTable) {
    const auto g = table::makeTableGeometry(568, 320);
    table::Table t(g, table::TableOptions{.sinkOnPocket = false});
    const Point pocket = g.pocket(2).centre;  // bottom left
    const Point ball{pocket.x + 50, pocket.y - 50};
    table::TableSetup s;
    s.rack = table::RackKind::Empty;
    s.spots = {{3, ball, "solid"}};
    s.cueBall = Point{ball.x + 60, ball.y - 60};
    t.setUp(s);

    rules::EightBallState st = rules::startEightBallFrame();
    st.shot.currentPlayer = rules::Player::Bot;
    const auto layout = table::rulesLayout(g);
    const auto view = table::botView(t);
    ASSERT_EQ(view.balls.size(), 1u);
    const auto target = rules::botChooseTarget(rules::botCandidates(st), view, layout, table::rulesRayCast(t));
    EXPECT_EQ(target.ball, 3);
    EXPECT_EQ(target.pocket, 2);
    const auto shot = rules::botStrike(target, view, layout);
    rules::onStrike(st);
    ASSERT_TRUE(t.strikeWithForce({shot.forceX, shot.forceY}));
    rules::SeededRandom rng(1);
    const auto played = play(t, st, rng);
    EXPECT_TRUE(st.sunk[3]);
    EXPECT_EQ(st.botGroup, rules::Group::Solid);
    const auto first = std::find_if(played.events.begin(), played.events.end(),
                                    [](const auto& e) { return e.kind == TableEventKind::CueBallHit; });
    ASSERT_NE(first, played.events.end());
    EXPECT_EQ(first->ball, 3);
}

}  // namespace
