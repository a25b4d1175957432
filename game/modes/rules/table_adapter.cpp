#include "game/modes/rules/table_adapter.h"

#include <variant>

namespace table {

rules::GameEvents feedMatch(rules::Match& m, const TableEvent& e) {
    switch (e.kind) {
        case TableEventKind::CueBallHit: m.cueBallHit(e.ball); return {};
        case TableEventKind::CueBallPocketed: m.cueBallPocketed(); return {};
        case TableEventKind::BallPocketed: return m.ballPocketed(e.ball, e.pocket, e.speed);
        case TableEventKind::AtRest: return m.endOfShot();
        default: return {};
    }
}

void performTableEvents(Table& t, const rules::GameEvents& events) {
    for (const rules::GameEvent& e : events) {
        if (const auto* s = std::get_if<rules::BallSunk>(&e)) {
            t.sinkBall(s->ball);
        } else if (std::holds_alternative<rules::ShotOver>(e)) {
            t.placeAimSensors();
        } else if (std::holds_alternative<rules::Foul>(e)) {
            t.respotCueBall();
        } else if (const auto* h = std::get_if<rules::BallInHand>(&e)) {
            if (h->player == rules::Player::User) t.startBallInHand();
        } else if (std::holds_alternative<rules::FrameOver>(e)) {
            t.cancelRestWatch();
            t.setPaused(true);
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
