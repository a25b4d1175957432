#pragma once
// Cue ball in hand, the parts that need no drawing: the joystick's move of
// the ball and the rectangle its spot is tested with.

#include <optional>

#include "game/table/sim/geometry.h"

namespace game::table {

// Units the ball moves per frame at full deflection.
inline constexpr double kPlaceTravel = 2;

// One move of the ball in hand (and the free-ball marker on it). dx, dy are
// joystick deflections −1 … 1, or none for an axis that is not moved. The
// moved coordinate is floored to a whole unit; a centre beyond a limit goes
// to one unit inside it, on both axes, moved or not.
Point moveCueBall(Point ball, std::optional<double> dx, std::optional<double> dy, const PlacementLimits& limits);

struct Rect {
  Point min;
  Point max;
};

// The rectangle tested for overlap: the centre ± ballSpan/2, narrower than a
// ball. It is compared with bounding boxes, so a spot diagonally next to a
// ball can be refused although the circles do not touch.
Rect placeRect(Point centre, double ballSpan);

}  // namespace game::table
