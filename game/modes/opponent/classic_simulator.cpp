#include "game/modes/opponent/classic_simulator.h"

#include <algorithm>
#include <cmath>

#include "game/shell/constants.h"

namespace game::opponent {

namespace {

// Below this speed (units a second) a ball travels less than three more
// units on the cloth: close enough to its resting place for the leave.
constexpr double kRestSpeed = 2.0;
constexpr int kRestCheckEvery = 3;
// A shot longer than 12 simulated seconds is cut off (the cloth stops a
// full-power ball within ten).
constexpr int kMaxSteps = 60 * 12;
// How far off the centre a full side spin strikes, in ball radii.
constexpr double kSideArm = 0.75;

bool allSlow(const game::table::Table& t) {
  for (const game::table::BallState& b : t.balls()) {
    if (!b.active || b.hasTouched) continue;
    if (b.velocity.x * b.velocity.x + b.velocity.y * b.velocity.y > kRestSpeed * kRestSpeed) return false;
  }
  return true;
}

}  // namespace

TableShape classicShape(const game::table::TableGeometry& g) {
  TableShape s;
  for (const game::table::Pocket& p : g.pockets)
    s.pockets[static_cast<std::size_t>(p.index - 1)] = {p.centre.x, p.centre.y};
  s.ballRadius = g.ballRadius;
  s.pocketRadius = g.pockets[0].radius;
  const double face = 2 * g.tableScale;  // the cushions' inner faces stand 2 × s off their centre lines
  s.left = g.cushions[0].position.x + face + g.ballRadius;
  s.right = g.cushions[1].position.x - face - g.ballRadius;
  s.top = g.cushions[2].position.y + face + g.ballRadius;
  s.bottom = g.cushions[4].position.y - face - g.ballRadius;
  s.placeLeft = g.placement.left;
  s.placeRight = g.placement.right;
  s.placeTop = g.placement.top;
  s.placeBottom = g.placement.bottom;
  s.cueStart = {g.cueStart.x, g.cueStart.y};
  s.centre = {g.centre.x, g.centre.y};
  // The cloth's damping takes c v per second, which is c per unit travelled.
  const game::table::BallMaterial ball;
  s.slowingPerUnit = ball.linearDamping;
  s.fullHitShare = (1 + ball.bounce) / 2;
  s.cushionBounce = ball.bounce;  // Box2D takes the larger of the two, and the ball's is never below a cushion's
  // One full stroke on an empty table gives its speed.
  game::table::Table t(g);
  game::table::TableSetup empty;
  empty.rack = game::table::RackKind::Empty;
  t.setUp(empty);
  strikeClassic(t, {0, 1, 0, 0});
  t.step();
  if (const auto cue = t.ball(game::table::kCueBall)) s.fullStrokeSpeed = std::hypot(cue->velocity.x, cue->velocity.y);
  return s;
}

bool strikeClassic(game::table::Table& t, const Strike& raw) {
  const Strike s = sanitized(raw);
  const Vec d = fromAngle(s.direction);
  const double force = game::MAX_FORCE * s.power;
  const Vec right{-d.y, d.x};
  const Vec offset = (s.side * kSideArm * t.geometry().ballRadius) * right;
  return t.strikeAt({force * d.x, force * d.y}, {offset.x, offset.y});
}

ClassicSimulator::ClassicSimulator(game::table::TableGeometry geometry, game::table::TableSetup materials)
    : geometry_(std::move(geometry)), materials_(std::move(materials)), shape_(classicShape(geometry_)) {
  materials_.rack = game::table::RackKind::Empty;
  materials_.spots.clear();
}

Outcome ClassicSimulator::simulate(const Layout& layout, const Strike& strike, Until until,
                                   const std::function<bool(const Outcome&)>& stop) {
  game::table::TableSetup setup = materials_;
  for (const BallAt& b : layout.balls)
    setup.spots.push_back({b.number, {b.pos.x, b.pos.y}, game::table::ballTypeName(b.number)});
  setup.cueBall = game::table::Point{layout.cue.x, layout.cue.y};
  game::table::Table t(geometry_, {.sinkOnPocket = true});
  t.setUp(setup);

  // One quiet step first: balls already touching start the shot in
  // contact, as on the real table, instead of reporting a fresh hit.
  t.step();
  (void)t.events();
  Outcome out;
  if (!strikeClassic(t, strike)) {
    out.after = layout;
    return out;
  }
  for (int step = 1; step <= kMaxSteps; ++step) {
    t.step();
    out.steps = step;
    bool changed = false;
    for (const game::table::TableEvent& e : t.events()) {
      changed = recordShotEvent(out, e, t) || changed;
    }
    if (until == Until::FirstContact && (out.firstHit != 0 || out.cuePocketed)) {
      out.stoppedEarly = true;
      break;
    }
    if (changed && stop && stop(out)) {
      out.stoppedEarly = true;
      break;
    }
    if (step % kRestCheckEvery == 0 && (t.allAsleep() || allSlow(t))) break;
  }
  out.after = layoutOf(t);
  return out;
}

}  // namespace game::opponent
