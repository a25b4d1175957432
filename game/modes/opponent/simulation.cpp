/*
 * Supplies the helpers around a simulated shot: strikes are made fit for a model before it runs,
 * and table events are folded into an Outcome while it runs. The boolean from recordShotEvent
 * tells the caller whether an event added anything, which is when a stop condition is worth asking
 * again.
 */
#include "game/modes/opponent/simulation.h"

#include <algorithm>

namespace game::opponent {

// One correction is enough because fmod leaves d between -360 and 360: 10 against 350 gives -340,
// then 20. Exactly -180 becomes 180.
double angleDiff(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d <= -180) d += 360;
  if (d > 180) d -= 360;
  return d;
}

const BallAt* Layout::find(int number) const {
  for (const BallAt& b : balls)
    if (b.number == number) return &b;
  return nullptr;
}

Strike sanitized(Strike s) {
  auto clampTo = [](double v, double lo, double hi, double fallback) {
    // Tested before clamping because NaN fails both comparisons in std::clamp and would pass
    // through. Infinity also takes the fallback, not the limit.
    if (!std::isfinite(v)) return fallback;
    return std::clamp(v, lo, hi);
  };
  s.direction = std::isfinite(s.direction) ? std::fmod(s.direction, 360.0) : 0.0;
  // fmod keeps the sign, so -90 becomes 270.
  if (s.direction < 0) s.direction += 360;
  s.power = clampTo(s.power, 0.06, 1.0, 0.5);  // above the table's cancel threshold of 0.05
  s.side = clampTo(s.side, -1.0, 1.0, 0.0);
  s.follow = clampTo(s.follow, -1.0, 1.0, 0.0);
  return s;
}

bool recordShotEvent(Outcome& out, const game::table::TableEvent& e, const game::table::TableModel& t) {
  switch (e.kind) {
    case game::table::TableEventKind::CueBallHit:
      // Later contacts are ignored; 0 doubles as "none yet", so ball numbers must be non-zero.
      if (out.firstHit != 0) return false;
      out.firstHit = e.ball;
      if (const auto b = t.ball(e.ball)) {
        const game::table::Point v = b->velocity;
        // The velocity is read as the event is handled, so a ball not yet moving leaves the
        // departure unknown.
        out.firstHitKnown = v.x != 0 || v.y != 0;
        if (out.firstHitKnown) out.firstHitDeparture = angleOf({v.x, v.y});
      }
      return true;
    case game::table::TableEventKind::BallPocketed:
      if (std::find(out.potted.begin(), out.potted.end(), e.ball) != out.potted.end()) return false;
      out.potted.push_back(e.ball);
      return true;
    case game::table::TableEventKind::CueBallPocketed: {
      const bool changed = !out.cuePocketed;
      out.cuePocketed = true;
      return changed;
    }
    default:
      return false;
  }
}

}  // namespace game::opponent
