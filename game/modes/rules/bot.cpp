#include "game/modes/rules/bot.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace game::rules {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
// How far behind its ball the bot puts the cue ball, and how much room it
// wants around that spot, in ballSpans.
constexpr double kPlaceBehind = 3.5;
constexpr double kPlaceClearance = 1.5;

std::optional<Point> findBall(const BotView& view, int number) {
  for (const BallOnTable& b : view.balls) {
    if (b.number == number) return b.pos;
  }
  return std::nullopt;
}

// The point `dist` beyond `ball` on the line from `pocket` through it.
Point behind(Point ball, Point pocket, double dist) {
  const double phi = getAngle(ball, pocket) * kDeg;
  return {ball.x - dist * std::cos(phi), ball.y - dist * std::sin(phi)};
}

}  // namespace

TableLayout makeTableLayout(double w, double h, double s, double tableWidth, double tableHeight, double powerSpan) {
  TableLayout t;
  for (int c = 1; c <= 3; ++c) {
    for (int r = 1; r <= 2; ++r) {
      const int index = r + 2 * (c - 1);
      t.pockets[index - 1] = {w / 2 + (c - 2) * 474 * s, h / 2 + (r - 1.5) * 498 * s};
    }
  }
  t.ballSpan = 40 * s * s;
  t.powerSpan = powerSpan;
  t.screenWidth = w;
  t.screenHeight = h;
  t.tableWidth = tableWidth;
  t.tableHeight = tableHeight;
  t.cueStart = {w * 2 / 3 + 8, h / 2};
  return t;
}

bool isPocketPathClear(const RayHit& hit, int pocket) {
  switch (hit.kind) {
    case BodyKind::Nothing:
    case BodyKind::Cushion:
    case BodyKind::CueBall:
      return true;
    case BodyKind::Pocket:
    case BodyKind::ObjectBall:
      // Anything else with a number blocks unless the number is the pocket's.
      return hit.index == pocket;
    case BodyKind::AimSensor:
      return false;
  }
  return false;
}

BotTarget botChooseTarget(const std::vector<int>& candidates, const BotView& view, const TableLayout& layout,
                          const RayCast& ray) {
  const Point c = view.cue;
  BotTarget best;
  bool found = false;
  for (int number : candidates) {
    const std::optional<Point> b = findBall(view, number);
    if (!b) continue;
    for (int p = 1; p <= 6; ++p) {
      const Point pk = layout.pockets[p - 1];
      const double a = getDistance(pk, *b);
      const double bc = getDistance(*b, c);
      if (a == 0 || bc == 0) continue;  // no angle at B; would give NaN
      const double cosBeta = cosineFormula(a, bc, getDistance(c, pk));
      if (cosBeta >= 0) continue;  // the pocket is not beyond the ball
      const double beta = std::acos(std::fmax(-1.0, cosBeta)) / kDeg;
      if (!isPocketPathClear(ray(*b, pk), p)) continue;
      if (!found || beta > best.beta) {
        best = {number, p, beta};
        found = true;
      }
    }
  }
  if (found) return best;

  // No pocket: the nearest candidate, the higher number on equal distance.
  double nearest = 0;
  for (int number : candidates) {
    const std::optional<Point> b = findBall(view, number);
    if (!b) continue;
    const double d = getDistance(*b, c);
    if (best.ball == 0 || d < nearest || (d == nearest && number > best.ball)) {
      best = {number, 0, 0};
      nearest = d;
    }
  }
  return best;
}

BotShot botStrike(const BotTarget& target, const BotView& view, const TableLayout& layout) {
  BotShot shot;
  const std::optional<Point> found = findBall(view, target.ball);
  if (!found) return shot;  // nothing to aim at: no force
  const Point c = view.cue;
  const Point b = *found;
  shot.cueRotation = getAngle(c, b) - 180;
  if (target.pocket != 0) {
    const Point p = layout.pockets[target.pocket - 1];
    // ballSpan is shorter than the contact distance, so cut shots come out thin.
    shot.aim = behind(b, p, layout.ballSpan);
    shot.direction = getAngle(shot.aim, c) + 180;
    const double reach = getDistance(c, p) + getDistance(c, b);
    shot.force = layout.maxForce * std::fmin(1.0, reach / layout.powerSpan);
  } else {
    shot.aim = b;
    shot.direction = getAngle(c, b);
    shot.force = layout.maxForce;
  }
  shot.forceX = shot.force * std::cos(shot.direction * kDeg);
  shot.forceY = shot.force * std::sin(shot.direction * kDeg);
  return shot;
}

Placement botPlaceCueBall(const std::vector<int>& candidates, const BotView& view, const TableLayout& layout,
                          const RayCast& ray) {
  const double span = layout.ballSpan;
  const double d = kPlaceBehind * span;
  const double minX = (layout.screenWidth - layout.tableWidth + span) / 2;
  const double maxX = (layout.screenWidth + layout.tableWidth - span) / 2;
  const double minY = (layout.screenHeight - layout.tableHeight + span) / 2;
  const double maxY = (layout.screenHeight + layout.tableHeight - span) / 2;

  Placement best;
  best.pos = layout.cueStart;
  double bestDist = 0;
  for (int number : candidates) {
    const std::optional<Point> b = findBall(view, number);
    if (!b) continue;
    for (int p = 1; p <= 6; ++p) {
      const Point pk = layout.pockets[p - 1];
      const Point q = behind(*b, pk, d);
      bool crowded = false;
      for (const BallOnTable& other : view.balls) {
        if (getDistance(other.pos, q) <= kPlaceClearance * span) {
          crowded = true;
          break;
        }
      }
      if (crowded) continue;
      if (!(q.x > minX && q.x < maxX && q.y > minY && q.y < maxY)) continue;
      // From the pocket the first thing met must be a ball (its aim sensor or
      // one in between), not a cushion or another pocket.
      const RayHit hit = ray(pk, *b);
      if (hit.kind == BodyKind::Nothing || hit.kind == BodyKind::Cushion || hit.kind == BodyKind::Pocket) {
        continue;
      }
      if (hit.index != 0 && hit.index == number) continue;
      const double dist = getDistance(*b, pk);
      if (!best.found || dist < bestDist) {
        best = {q, true, number, p};
        bestDist = dist;
      }
    }
  }
  return best;
}

}  // namespace game::rules
