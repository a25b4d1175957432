#include "game/modes/bot_driver/bot_turn.h"

#include "game/modes/rules/table_adapter.h"

namespace modes {

BotTurnPlan planBotTurn(const table::Table& t, const std::vector<int>& candidates) {
    const rules::BotView view = table::botView(t);
    const rules::TableLayout layout = table::rulesLayout(t.geometry());
    BotTurnPlan p;
    p.target = rules::botChooseTarget(candidates, view, layout, table::rulesRayCast(t));
    p.shot = rules::botStrike(p.target, view, layout);
    return p;
}

bool strikeBotShot(table::Table& t, const rules::BotShot& shot) {
    return t.strikeWithForce({shot.forceX, shot.forceY});
}

rules::Placement placeBotCueBall(table::Table& t, const std::vector<int>& candidates) {
    // Out of the world first, so neither the rays nor the spot test see it.
    t.startBallInHand();
    const rules::BotView view = table::botView(t);
    const rules::TableLayout layout = table::rulesLayout(t.geometry());
    const rules::Placement p = rules::botPlaceCueBall(candidates, view, layout, table::rulesRayCast(t));
    t.releaseCueBallAt({p.pos.x, p.pos.y});
    return p;
}

}  // namespace modes
