#include <gtest/gtest.h>
#include "game/table/sim/table.h"

#include "game/table/sim/table.h"
#include <algorithm>
#include "game/table/sim/table.h"
#include <variant>
#include "game/table/sim/table.h"

#include "game/table/sim/table.h"
#include "game/modes/rules/bot.h"
#include "game/table/sim/table.h"
#include "game/modes/rules/eight_ball.h"
#include "game/modes/rules/table_adapter.h"

namespace {

using game::table::Point;
using game::table::TableEventKind;

// Runs the shot with every event fed to the rules and the physical effects
// acted on; returns the table events and the rules' events.
struct Played {
  game::table::TableEvents events;
  game::rules::GameEvents effects;
};

template <class State>
Played play(game::table::Table& t, State& st, game::rules::Random& rng) {
  Played out;
  for (int f = 0; f < 6000 && !t.shotOver(); ++f) {
    t.step();
    for (const auto& e : t.events()) {
      out.events.push_back(e);
      const auto fx = game::table::feedRules(st, e, rng);
      game::table::performTableEvents(t, fx);
      out.effects.insert(out.effects.end(), fx.begin(), fx.end());
    }
  }
  return out;
}

TEST(RulesAdapter, BreakShotThroughTheEightBallRules) {
  game::table::Table t(game::table::makeTableGeometry(568, 320), game::table::TableOptions{.sinkOnPocket = false});
  t.setUp(game::table::TableSetup::eightBall());
  game::rules::EightBallState st = game::rules::startEightBallFrame();
  game::rules::SeededRandom rng(7);
  game::rules::onStrike(st);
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
  EXPECT_EQ(st.userGroup, game::rules::groupOf(pocketed.front()));
  const bool mixed = std::any_of(pocketed.begin(), pocketed.end(), [&](int b) {
    return game::rules::groupOf(b) != game::rules::groupOf(pocketed.front());
  });
  EXPECT_EQ(st.shot.currentPlayer, mixed ? game::rules::Player::Bot : game::rules::Player::User);
  // The rest watch handed over to the end of the shot, which judged the
  // first contact (the apex ball, legal on an open table) and cleared the hits.
  EXPECT_TRUE(std::any_of(played.effects.begin(), played.effects.end(),
                          [](const auto& e) { return std::holds_alternative<game::rules::ShotOver>(e); }));
  EXPECT_TRUE(st.shot.userHits.empty());
  EXPECT_FALSE(st.frameOver);
  EXPECT_EQ(st.userShots, 1);
}

TEST(RulesAdapter, NineBallBreakThroughTheSameGlue) {
  game::table::Table t(game::table::makeTableGeometry(568, 320), game::table::TableOptions{.sinkOnPocket = false});
  t.setUp(game::table::TableSetup::nineBall());
  game::rules::NineBallState st = game::rules::startNineBallFrame();
  game::rules::SeededRandom rng(3);
  game::rules::onStrike(st);
  // A degree off the apex: this break pots a ball (the straight one drops none).
  t.strike(1, 1, 0);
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
    if (b.index != game::table::kCueBall && b.active && (lowest == 0 || b.index < lowest)) lowest = b.index;
  EXPECT_GT(pots, 0);
  EXPECT_EQ(st.lowestOnTable(), lowest);
  EXPECT_EQ(st.targetBall, lowest);
}

TEST(RulesAdapter, RayKindsMapOntoTheRules) {
  const struct {
    game::table::HitKind kind;
    int index;
    game::rules::BodyKind expected;
    int expectedIndex;
  } cases[] = {
      {game::table::HitKind::Nothing, 0, game::rules::BodyKind::Nothing, 0},
      {game::table::HitKind::Cushion, 3, game::rules::BodyKind::Cushion, 0},
      {game::table::HitKind::Pocket, 5, game::rules::BodyKind::Pocket, 5},
      {game::table::HitKind::CueBall, 0, game::rules::BodyKind::CueBall, 0},
      {game::table::HitKind::ObjectBall, 12, game::rules::BodyKind::ObjectBall, 12},
      {game::table::HitKind::AimSensor, 4, game::rules::BodyKind::AimSensor, 0},
  };
  for (const auto& c : cases) {
    const auto hit = game::table::toRulesHit({c.kind, c.index, {}, {}, {}});
    EXPECT_EQ(hit.kind, c.expected);
    EXPECT_EQ(hit.index, c.expectedIndex);
  }
}

TEST(RulesAdapter, BotPotsAStraightBallOnTheRealTable) {
  const auto g = game::table::makeTableGeometry(568, 320);
  game::table::Table t(g, game::table::TableOptions{.sinkOnPocket = false});
  const Point pocket = g.pocket(2).centre;  // bottom left
  const Point ball{pocket.x + 50, pocket.y - 50};
  game::table::TableSetup s;
  s.rack = game::table::RackKind::Empty;
  s.spots = {{3, ball, "solid"}};
  s.cueBall = Point{ball.x + 60, ball.y - 60};
  t.setUp(s);

  game::rules::EightBallState st = game::rules::startEightBallFrame();
  st.shot.currentPlayer = game::rules::Player::Bot;
  const auto layout = game::table::rulesLayout(g);
  const auto view = game::table::botView(t);
  ASSERT_EQ(view.balls.size(), 1u);
  const auto target =
      game::rules::botChooseTarget(game::rules::botCandidates(st), view, layout, game::table::rulesRayCast(t));
  EXPECT_EQ(target.ball, 3);
  EXPECT_EQ(target.pocket, 2);
  const auto shot = game::rules::botStrike(target, view, layout);
  game::rules::onStrike(st);
  ASSERT_TRUE(t.strikeWithForce({shot.forceX, shot.forceY}));
  game::rules::SeededRandom rng(1);
  const auto played = play(t, st, rng);
  EXPECT_TRUE(st.sunk[3]);
  EXPECT_EQ(st.botGroup, game::rules::Group::Solid);
  const auto first = std::find_if(played.events.begin(), played.events.end(),
                                  [](const auto& e) { return e.kind == TableEventKind::CueBallHit; });
  ASSERT_NE(first, played.events.end());
  EXPECT_EQ(first->ball, 3);
}

}  // namespace
