// The bot's turn on the real table: its choice, strike and ball in hand act
#include "game/table/sim/table.h"
// on the physics world, not just on the rules' geometry.
#include "game/table/sim/table.h"
#include <gtest/gtest.h>
#include "game/table/sim/table.h"

#include "game/table/sim/table.h"
#include <cmath>
#include "game/table/sim/table.h"
#include <map>
#include "game/table/sim/table.h"

#include "game/table/sim/table.h"
#include "game/modes/bot_driver/bot_turn.h"
#include "game/table/sim/table.h"
#include "game/modes/rules/table_adapter.h"

namespace {

std::unique_ptr<game::table::Table> makeTable(std::vector<game::table::BallSpot> spots, game::table::Point cue) {
  auto t = std::make_unique<game::table::Table>(game::table::makeTableGeometry(480, 320),
                                                game::table::TableOptions{.sinkOnPocket = false});
  game::table::TableSetup s;
  s.rack = game::table::RackKind::Empty;
  s.spots = std::move(spots);
  s.cueBall = cue;
  t->setUp(s);
  return t;
}

// Runs the shot to rest and returns the pockets each ball touched first.
std::map<int, int> runShot(game::table::Table& t) {
  std::map<int, int> firstPocket;
  for (int i = 0; i < 60 * 60 && !t.shotOver(); ++i) {
    t.step();
    for (const game::table::TableEvent& e : t.events())
      if (e.kind == game::table::TableEventKind::BallPocketed && !firstPocket.count(e.ball)) {
        firstPocket[e.ball] = e.pocket;
        t.sinkBall(e.ball);
      }
  }
  EXPECT_TRUE(t.shotOver()) << "the shot never came to rest";
  return firstPocket;
}

TEST(BotTurn, StraightLineIsChosenOverCutsAndGoesIn) {
  game::table::Table probe(game::table::makeTableGeometry(480, 320));
  const game::table::Point p4 = probe.geometry().pocket(4).centre;  // bottom middle
  const game::table::Point c{p4.x, probe.geometry().H / 2 - 40};
  // Ball 3 between the cue ball and pocket 4; ball 1 (first in candidate
  // order) off any straight line.
  const game::table::Point b3{p4.x, probe.geometry().H / 2 + 20};
  auto tp = makeTable({{1, {c.x - 60, c.y - 50}, "solid"}, {3, b3, "solid"}}, c);
  game::table::Table& t = *tp;

  const modes::BotTurnPlan plan = modes::planBotTurn(t, {1, 3});
  EXPECT_EQ(plan.target.ball, 3);
  EXPECT_EQ(plan.target.pocket, 4);
  EXPECT_NEAR(plan.target.beta, 180.0, 1e-3);
  ASSERT_TRUE(modes::strikeBotShot(t, plan.shot));
  const auto pots = runShot(t);
  ASSERT_TRUE(pots.count(3)) << "the straight shot missed";
  EXPECT_EQ(pots.at(3), 4);
}

TEST(BotTurn, BallInHandComesBackIntoTheWorldAtTheChosenSpot) {
  game::table::Table probe(game::table::makeTableGeometry(480, 320));
  const game::table::TableGeometry& g = probe.geometry();
  const game::table::Point c{g.W / 2 - 100, g.H / 2};
  const game::table::Point b{g.W / 2 + 40, g.H / 2 + 20};
  auto tp = makeTable({{4, b, "solid"}}, c);
  game::table::Table& t = *tp;

  const game::rules::Placement p = modes::placeBotCueBall(t, {4});
  ASSERT_TRUE(p.found);
  EXPECT_FALSE(t.isFindingPlace());
  const auto cue = t.ball(game::table::kCueBall);
  ASSERT_TRUE(cue.has_value());
  EXPECT_TRUE(cue->active);
  EXPECT_NEAR(cue->position.x, p.pos.x, 1e-3);
  EXPECT_NEAR(cue->position.y, p.pos.y, 1e-3);
  // 3.5 ball spans behind the ball on its line to the chosen pocket.
  EXPECT_NEAR(std::hypot(p.pos.x - b.x, p.pos.y - b.y), 3.5 * g.ballSpan, 1e-3);
  // And the bot's shot from there is struck.
  EXPECT_TRUE(modes::strikeBotShot(t, modes::planBotTurn(t, {4}).shot));
}

TEST(BotTurn, BallInHandWithoutCandidatesStaysOnTheStartSpot) {
  game::table::Table probe(game::table::makeTableGeometry(480, 320));
  const game::table::TableGeometry& g = probe.geometry();
  auto tp = makeTable({{4, {g.W / 2 + 40, g.H / 2}, "solid"}}, {g.W / 2 - 100, g.H / 2 + 30});
  game::table::Table& t = *tp;
  const game::rules::Placement p = modes::placeBotCueBall(t, {});
  EXPECT_FALSE(p.found);
  const auto cue = t.ball(game::table::kCueBall);
  EXPECT_TRUE(cue->active);
  EXPECT_NEAR(cue->position.x, g.cueStart.x, 1e-3);
  EXPECT_NEAR(cue->position.y, g.cueStart.y, 1e-3);
}

}  // namespace
