#include "game/modes/opponent/model_simulator.h"

#include <algorithm>
#include <cmath>

#include "game/modes/opponent/classic_simulator.h"
#include "game/table/sim/pro/make_table_model.h"

namespace game::opponent {

namespace {

// As on the classic table: below this speed a ball has all but stopped.
constexpr double kRestSpeed = 2.0;
constexpr int kRestCheckEvery = 3;
constexpr int kMaxSteps = 60 * 12;
// The stroke and the run that measure the cloth's slowing: near a pot's
// usual strength and length (a full stroke runs many table lengths).
constexpr double kMeasurePower = 0.15;
constexpr double kMeasureRun = 150;

bool allSlow(const game::table::TableModel& t) {
  for (const game::table::BallState& b : t.balls()) {
    if (!b.active || b.hasTouched) continue;
    if (b.velocity.x * b.velocity.x + b.velocity.y * b.velocity.y > kRestSpeed * kRestSpeed) return false;
  }
  return true;
}

std::unique_ptr<game::table::TableModel> emptyTable(game::table::TableKind kind, const game::table::TableGeometry& g,
                                                    const game::table::TableSetup& setup, Vec cue) {
  auto t = game::table::makeTableModel(kind, g, {.sinkOnPocket = true});
  game::table::TableSetup s = setup;
  s.rack = game::table::RackKind::Empty;
  s.spots.clear();
  s.cueBall = game::table::Point{cue.x, cue.y};
  t->setUp(s);
  return t;
}

// The shape of the classic drawn layout with the model's own running: the
// speed a full stroke gives and, from how far a middle stroke runs, the
// speed lost per unit travelled (the search's linear model of the cloth).
TableShape measuredShape(game::table::TableKind kind, const game::table::TableGeometry& g,
                         const game::table::TableSetup& setup) {
  TableShape s = classicShape(g);
  if (kind == game::table::TableKind::Classic) return s;
  s.playsFollow = true;
  auto speedAfterStrike = [&](double power) {
    auto t = emptyTable(kind, g, setup, s.cueStart);
    strikeModel(*t, {0, power, 0, 0});
    t->step();
    const auto cue = t->ball(game::table::kCueBall);
    return cue ? std::hypot(cue->velocity.x, cue->velocity.y) : 0.0;
  };
  s.fullStrokeSpeed = speedAfterStrike(1.0);
  // The speed lost over a pot's usual run, the sliding start included, along
  // the table's length from its left end so no cushion comes into it.
  const double x0 = s.left + s.ballRadius;
  auto t = emptyTable(kind, g, setup, {x0, s.centre.y});
  const double v0 = kMeasurePower * s.fullStrokeSpeed;
  strikeModel(*t, {0, kMeasurePower, 0, 0});
  for (int i = 0; i < kMaxSteps && !t->shotOver(); ++i) {
    t->step();
    (void)t->events();
    const auto cue = t->ball(game::table::kCueBall);
    if (!cue) break;
    const double run = cue->position.x - x0;
    if (run >= kMeasureRun) {
      s.slowingPerUnit = (v0 - std::hypot(cue->velocity.x, cue->velocity.y)) / run;
      break;
    }
  }
  return s;
}

}  // namespace

Layout layoutOf(const game::table::TableModel& t) {
  Layout l;
  for (const game::table::BallState& b : t.balls()) {
    if (b.index == game::table::kCueBall) {
      l.cue = {b.position.x, b.position.y};
    } else if (b.active && !b.hasTouched) {
      l.balls.push_back({b.index, {b.position.x, b.position.y}});
    }
  }
  return l;
}

bool strikeModel(game::table::TableModel& t, const Strike& raw) {
  const Strike s = sanitized(raw);
  double stick = s.direction + 180;  // the stick lies on the far side of the ball
  if (stick >= 360) stick -= 360;
  return t.strikeCue({.cueAngle = stick, .power = s.power, .offsetX = s.side, .offsetY = s.follow}).struck;
}

ModelSimulator::ModelSimulator(game::table::TableKind kind, game::table::TableGeometry geometry,
                               game::table::TableSetup setup)
    : kind_(kind),
      geometry_(std::move(geometry)),
      setup_(std::move(setup)),
      shape_(measuredShape(kind_, geometry_, setup_)) {
  setup_.rack = game::table::RackKind::Empty;
  setup_.spots.clear();
}

Outcome ModelSimulator::simulate(const Layout& layout, const Strike& strike, Until until,
                                 const std::function<bool(const Outcome&)>& stop) {
  game::table::TableSetup setup = setup_;
  for (const BallAt& b : layout.balls)
    setup.spots.push_back({b.number, {b.pos.x, b.pos.y}, game::table::ballTypeName(b.number)});
  setup.cueBall = game::table::Point{layout.cue.x, layout.cue.y};
  auto t = game::table::makeTableModel(kind_, geometry_, {.sinkOnPocket = true});
  t->setUp(setup);
  // A quiet step, so balls already touching start in contact (the classic world).
  t->step();
  (void)t->events();
  Outcome out;
  if (!strikeModel(*t, strike)) {
    out.after = layout;
    return out;
  }
  for (int step = 1; step <= kMaxSteps; ++step) {
    t->step();
    out.steps = step;
    bool changed = false;
    for (const game::table::TableEvent& e : t->events()) {
      changed = recordShotEvent(out, e, *t) || changed;
    }
    if (until == Until::FirstContact && (out.firstHit != 0 || out.cuePocketed)) {
      out.stoppedEarly = true;
      break;
    }
    if (changed && stop && stop(out)) {
      out.stoppedEarly = true;
      break;
    }
    if (t->shotOver()) break;
    if (step % kRestCheckEvery == 0 && (t->allAsleep() || allSlow(*t))) break;
  }
  out.after = layoutOf(*t);
  return out;
}

}  // namespace game::opponent
