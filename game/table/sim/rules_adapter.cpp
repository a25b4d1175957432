/*
 * Translates in both directions between the simulated table and the game rules: effects decided by
 * the rules become calls on the table, while ray hits, geometry and ball states are copied into
 * the rules' own types. The functions keep no state, so what the rules see is whatever the table
 * holds at the moment of the call.
 */
#include "game/table/sim/rules_adapter.h"

namespace table {

void performTableEffects(Table& t, const rules::Effects& effects) {
    for (const rules::Effect& e : effects) {
        switch (e.kind) {
            case rules::EffectKind::SinkBall: t.sinkBall(e.ball); break;
            case rules::EffectKind::PlaceAimSensors: t.placeAimSensors(); break;
            case rules::EffectKind::RespotCueBall: t.respotCueBall(); break;
            case rules::EffectKind::BallInHand:
                // Another player's ball in hand is ignored here, so the table does not enter its
                // placing mode for it.
                if (e.player == rules::Player::User) t.startBallInHand();
                break;
            case rules::EffectKind::WinFrame:
            case rules::EffectKind::LoseFrame:
                t.cancelRestWatch();
                t.setPaused(true);
                break;
            default: break;
        }
    }
}

rules::RayHit toRulesHit(const RayResult& r) {
    switch (r.kind) {
        case HitKind::Nothing: return {rules::BodyKind::Nothing, 0};
        case HitKind::Cushion: return {rules::BodyKind::Cushion, 0};
        case HitKind::Pocket: return {rules::BodyKind::Pocket, r.index};
        case HitKind::CueBall: return {rules::BodyKind::CueBall, 0};
        case HitKind::ObjectBall: return {rules::BodyKind::ObjectBall, r.index};
        case HitKind::AimSensor: return {rules::BodyKind::AimSensor, 0};  // sensors carry no number
    }
    return {};
}

rules::RayCast rulesRayCast(const Table& t) {
    return [&t](rules::Point from, rules::Point to) { return toRulesHit(t.rayCast({from.x, from.y}, {to.x, to.y})); };
}

rules::TableLayout rulesLayout(const TableGeometry& g) {
    rules::TableLayout l =
        rules::makeTableLayout(g.W, g.H, g.tableScale, g.tableWidth, g.tableHeight, g.powerSpan);
    // makeTableLayout is not given the cue ball's spot, so it is filled in afterwards.
    l.cueStart = {g.cueStart.x, g.cueStart.y};
    return l;
}

rules::BotView botView(const Table& t) {
    rules::BotView v;
    for (const BallState& b : t.balls()) {
        if (b.index == kCueBall) {
            v.cue = {b.position.x, b.position.y};
        } else if (b.active && !b.hasTouched) {
            v.balls.push_back({b.index, {b.position.x, b.position.y}});
        }
    }
    return v;
}

}  // namespace table
