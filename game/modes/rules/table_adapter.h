#pragma once
// Glue between the table's events and the modes' rules: the rules take ball
// numbers, pocket numbers and entry speeds, which is what the table reports,
// so each event maps onto one rules call.
//
//   game::rules::Match m(game::rules::GameMode::EightBall, rng);
//   auto t = game::table::makeTableModel(kind, geometry, {.sinkOnPocket = false});  // the rules sink
//   t->setUp(game::table::TableSetup::eightBall());
//   m.strike(); t->strikeCue({angle, power, offsetX, offsetY});
//   while (!t->shotOver()) {
//     t->step();
//     for (auto& e : t->events()) {
//       game::rules::GameEvents ev = game::table::feedMatch(m, e);
//       game::table::performTableEvents(*t, ev);     // what acts on the simulation
//       /* the view shows the rest: sounds, texts, overlays */
//     }
//   }

#include "game/modes/rules/bot.h"
#include "game/modes/rules/eight_ball.h"
#include "game/modes/rules/events.h"
#include "game/modes/rules/match.h"
#include "game/modes/rules/nine_ball.h"
#include "game/modes/rules/random.h"
#include "game/table/sim/table_model.h"

namespace game::table {

// One table event into the rules: the cue ball's hits and pocket contacts,
// object balls' pocket contacts with their entry speed, and the end of the
// shot when the rest watch finds the table asleep. Works for any mode state
// with the rules' event functions (EightBallState, NineBallState).
template <class RuleState>
game::rules::GameEvents feedRules(RuleState& state, const TableEvent& e, game::rules::Random& rng) {
  switch (e.kind) {
    case TableEventKind::CueBallHit:
      game::rules::onCueBallHit(state, e.ball);
      return {};
    case TableEventKind::CueBallPocketed:
      game::rules::onCueBallPocketed(state);
      return {};
    case TableEventKind::BallPocketed:
      return game::rules::onBallPocketed(state, e.ball, e.pocket, e.speed, rng);
    case TableEventKind::AtRest:
      return game::rules::endOfShot(state);
    default:
      return {};
  }
}

// The same for a match.
game::rules::GameEvents feedMatch(game::rules::Match& m, const TableEvent& e);

// Does what the events ask of the simulation, in order: BallSunk takes the
// ball out, ShotOver puts the aim sensors back, Foul respots the cue ball,
// BallInHand for the user takes it out of the world, FrameOver cancels the
// rest watch and pauses the world. Everything else is the view's to show.
void performTableEvents(TableModel& t, const game::rules::GameEvents& events);

// What a ray met, in the rules' kinds.
game::rules::RayHit toRulesHit(const RayResult& r);
// The table's ray query for the bot. The table must outlive the function.
game::rules::RayCast rulesRayCast(const TableModel& t);
// The bot's layout from the table's geometry.
game::rules::TableLayout rulesLayout(const TableGeometry& g);
// The cue ball and the object balls still in the world.
game::rules::BotView botView(const TableModel& t);

}  // namespace game::table
