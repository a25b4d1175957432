#include "game/table/view/aim_hint.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {
double length(game::table::Point p) { return std::hypot(p.x, p.y); }
}  // namespace

std::optional<AfterContact> afterContact(game::table::Point from, game::table::Point ghost, game::table::Point object,
                                         double tipHeight, double hintLength, double segment) {
  const game::table::Point travel{ghost.x - from.x, ghost.y - from.y};
  const game::table::Point centres{object.x - ghost.x, object.y - ghost.y};
  const double travelled = length(travel), apart = length(centres);
  const double len = std::min(segment, hintLength - travelled);
  if (!(len > 0) || !(travelled > 0) || !(apart > 0)) return std::nullopt;
  const game::table::Point d{travel.x / travelled, travel.y / travelled};
  const game::table::Point n{centres.x / apart, centres.y / apart};

  AfterContact out;
  out.objectBall = {object, {object.x + len * n.x, object.y + len * n.y}};
  // Per unit of the cue ball's speed: what is left across the line of
  // centres, and the rolling velocity of its spin.
  const double along = d.x * n.x + d.y * n.y;
  const game::table::Point kept{d.x - along * n.x, d.y - along * n.y};
  const double spin = 2.5 * tipHeight;
  const game::table::Point rolled{(5 * kept.x + 2 * spin * d.x) / 7, (5 * kept.y + 2 * spin * d.y) / 7};
  const double moving = length(rolled);
  // A stun shot full in the face: the cue ball stays where it hits.
  if (moving > 1e-3)
    out.cueBall = Segment{ghost, {ghost.x + len * rolled.x / moving, ghost.y + len * rolled.y / moving}};
  return out;
}

}  // namespace game
