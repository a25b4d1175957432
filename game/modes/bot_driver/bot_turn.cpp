/*
 * Joins the rules' bot to a live table: ball positions, layout and ray query go in as the rules'
 * types, and the decision comes back as a force or a cue ball spot. With ball in hand,
 * placeBotCueBall must run before planBotTurn, which reads the cue ball where it then lies.
 */
#include "game/modes/bot_driver/bot_turn.h"

#include "game/modes/rules/table_adapter.h"

namespace modes {

BotTurnPlan planBotTurn(const game::table::TableModel& t, const std::vector<int>& candidates) {
  const game::rules::BotView view = game::table::botView(t);
  const game::rules::TableLayout layout = game::table::rulesLayout(t.geometry());
  BotTurnPlan p;
  p.target = game::rules::botChooseTarget(candidates, view, layout, game::table::rulesRayCast(t));
  // Uses the same view and layout as the target, so both rest on one set of positions.
  p.shot = game::rules::botStrike(p.target, view, layout);
  return p;
}

bool strikeBotShot(game::table::TableModel& t, const game::rules::BotShot& shot) {
  return t.strikeWithForce({shot.forceX, shot.forceY});
}

game::rules::Placement placeBotCueBall(game::table::TableModel& t, const std::vector<int>& candidates) {
  // Out of the world first, so neither the rays nor the spot test see it.
  t.startBallInHand();
  const game::rules::BotView view = game::table::botView(t);
  const game::rules::TableLayout layout = game::table::rulesLayout(t.geometry());
  const game::rules::Placement p = game::rules::botPlaceCueBall(candidates, view, layout, game::table::rulesRayCast(t));
  t.releaseCueBallAt({p.pos.x, p.pos.y});
  return p;
}

}  // namespace modes
