#pragma once
// Glue between the table's events and the modes' rules (game/modes/rules):
// the rules take ball numbers, pocket numbers and entry speeds, which is what
// the table reports, so each event maps onto one rules call.
//
//   rules::EightBallState st = rules::startEightBallFrame();
//   table::Table t(geometry, {.sinkOnPocket = false});   // the rules sink
//   t.setUp(table::TableSetup::eightBall());
//   rules::onStrike(st); t.strike(angle, power, xOffset);
//   while (!t.shotOver()) {
//     t.step();
//     for (auto& e : t.events()) {
//       rules::Effects fx = table::feedRules(st, e, rng);
//       table::performTableEffects(t, fx);     // the physical ones
//       /* the scene performs the rest: sounds, texts, overlays */
//     }
//   }

#include "game/modes/rules/bot.h"
#include "game/modes/rules/effect.h"
#include "game/modes/rules/eight_ball.h"
#include "game/modes/rules/nine_ball.h"
#include "game/modes/rules/random.h"
#include "game/table/sim/table.h"

namespace table {

// One table event into the rules: the cue ball's hits and pocket contacts,
// object balls' pocket contacts with their entry speed, and the end of the
// shot when the rest watch finds the table asleep. Works for any mode state
// with the rules' event functions (EightBallState, NineBallState).
template <class RuleState>
rules::Effects feedRules(RuleState& state, const TableEvent& e, rules::Random& rng) {
    switch (e.kind) {
        case TableEventKind::CueBallHit: rules::onCueBallHit(state, e.ball); return {};
        case TableEventKind::CueBallPocketed: rules::onCueBallPocketed(state); return {};
        case TableEventKind::BallPocketed: return rules::onBallPocketed(state, e.ball, e.pocket, e.speed, rng);
        case TableEventKind::AtRest: return rules::endOfShot(state);
        default: return {};
    }
}

// Performs the effects that act on the simulation, in order: SinkBall,
// PlaceAimSensors, RespotCueBall, BallInHand for the user (the ball leaves
// the world), and WinFrame / LoseFrame (rest watch cancelled, world paused).
// Everything else is the scene's to show or play.
void performTableEffects(Table& t, const rules::Effects& effects);

// What a ray met, in the rules' kinds.
rules::RayHit toRulesHit(const RayResult& r);
// The table's ray query for the bot. The table must outlive the function.
rules::RayCast rulesRayCast(const Table& t);
// The bot's layout from the table's geometry.
rules::TableLayout rulesLayout(const TableGeometry& g);
// The cue ball and the object balls still in the world.
rules::BotView botView(const Table& t);

}  // namespace table
