/*
 * Carries data both ways between the table simulation and the rules. Table events go in through
 * feedMatch, and the game events that come back go to performTableEvents, which acts on the table
 * in list order. The remaining functions convert geometry, ray hits and ball positions into the
 * rules' types for the bot.
 */
#include "game/modes/rules/table_adapter.h"

#include <variant>

namespace game::table {

game::rules::GameEvents feedMatch(game::rules::Match& m, const TableEvent& e) {
  switch (e.kind) {
    case TableEventKind::CueBallHit:
      m.cueBallHit(e.ball);
      return {};
    case TableEventKind::CueBallPocketed:
      m.cueBallPocketed();
      return {};
    case TableEventKind::BallPocketed:
      return m.ballPocketed(e.ball, e.pocket, e.speed);
    case TableEventKind::AtRest:
      return m.endOfShot();
    // Other kinds of table event mean nothing to the rules and give an empty list.
    default:
      return {};
  }
}

void performTableEvents(TableModel& t, const game::rules::GameEvents& events) {
  for (const game::rules::GameEvent& e : events) {
    if (const auto* s = std::get_if<game::rules::BallSunk>(&e)) {
      t.sinkBall(s->ball);
    } else if (std::holds_alternative<game::rules::ShotOver>(e)) {
      t.placeAimSensors();
    } else if (std::holds_alternative<game::rules::Foul>(e)) {
      t.respotCueBall();
    } else if (const auto* h = std::get_if<game::rules::BallInHand>(&e)) {
      // A bot's ball in hand changes nothing on the table here.
      if (h->player == game::rules::Player::User) t.startBallInHand();
    } else if (std::holds_alternative<game::rules::FrameOver>(e)) {
      t.cancelRestWatch();
      t.setPaused(true);
    }
  }
}

game::rules::RayHit toRulesHit(const RayResult& r) {
  switch (r.kind) {
    case HitKind::Nothing:
      return {game::rules::BodyKind::Nothing, 0};
    case HitKind::Cushion:
      return {game::rules::BodyKind::Cushion, 0};
    case HitKind::Pocket:
      return {game::rules::BodyKind::Pocket, r.index};
    case HitKind::CueBall:
      return {game::rules::BodyKind::CueBall, 0};
    case HitKind::ObjectBall:
      return {game::rules::BodyKind::ObjectBall, r.index};
    case HitKind::AimSensor:
      return {game::rules::BodyKind::AimSensor, 0};  // sensors carry no number
  }
  // Reached only by a kind outside the cases above.
  return {};
}

game::rules::RayCast rulesRayCast(const TableModel& t) {
  // Holds the table by reference, so each ray sees the balls where they are at the time of the
  // call.
  return [&t](game::rules::Point from, game::rules::Point to) {
    return toRulesHit(t.rayCast({from.x, from.y}, {to.x, to.y}));
  };
}

game::rules::TableLayout rulesLayout(const TableGeometry& g) {
  game::rules::TableLayout l =
      game::rules::makeTableLayout(g.W, g.H, g.tableScale, g.tableWidth, g.tableHeight, g.powerSpan);
  // Replaces the cue start that came with the layout by the table's own.
  l.cueStart = {g.cueStart.x, g.cueStart.y};
  return l;
}

game::rules::BotView botView(const TableModel& t) {
  game::rules::BotView v;
  for (const BallState& b : t.balls()) {
    if (b.index == kCueBall) {
      v.cue = {b.position.x, b.position.y};
    } else if (b.active && !b.hasTouched) {
      v.balls.push_back({b.index, {b.position.x, b.position.y}});
    }
  }
  return v;
}

}  // namespace game::table
