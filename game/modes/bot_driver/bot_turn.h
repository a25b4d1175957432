#pragma once
// The bot's turn on a real table: its decisions (game/modes/rules/bot.h) fed
// with the table's ray query, layout and ball positions. Shared by the drawn
// scenes, which animate the cue before striking, and by the self-play tool,
// which strikes at once.

#include <vector>

#include "game/modes/rules/bot.h"
#include "game/table/sim/table_model.h"

namespace modes {

struct BotTurnPlan {
  game::rules::BotTarget target;
  game::rules::BotShot shot;
};

// Chooses ball and pocket from the table as it stands (aim sensors on the
// balls) and plans the strike. Candidates in scoring order, from the mode.
BotTurnPlan planBotTurn(const game::table::TableModel& t, const std::vector<int>& candidates);

// Applies a planned strike: the force through the cue ball's centre, no spin.
// False when the table refuses it (cue ball in hand or gone).
bool strikeBotShot(game::table::TableModel& t, const game::rules::BotShot& shot);

// The bot's ball in hand: the cue ball leaves the world, the spot is chosen
// without it, and it comes back into the world there (the start spot when no
// spot qualifies).
game::rules::Placement placeBotCueBall(game::table::TableModel& t, const std::vector<int>& candidates);

}  // namespace modes
