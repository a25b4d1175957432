/*
 * Moves the ball in hand by joystick steps and builds the square its spot is tested with.
 */
#include "game/table/sim/placement.h"

#include <cmath>

namespace game::table {

Point moveCueBall(Point ball, std::optional<double> dx, std::optional<double> dy, const PlacementLimits& l) {
  if (dx) ball.x = std::floor(ball.x + kPlaceTravel * *dx);
  if (dy) ball.y = std::floor(ball.y + kPlaceTravel * *dy);
  // With a right limit of 1022, 1021 moved by 2 becomes 1023 and lands on 1021; 1022 itself stays.
  if (ball.x > l.right) ball.x = l.right - 1;
  if (ball.x < l.left) ball.x = l.left + 1;
  if (ball.y > l.bottom) ball.y = l.bottom - 1;
  if (ball.y < l.top) ball.y = l.top + 1;
  return ball;
}

Rect placeRect(Point c, double ballSpan) {
  return {{c.x - ballSpan / 2, c.y - ballSpan / 2}, {c.x + ballSpan / 2, c.y + ballSpan / 2}};
}

}  // namespace game::table
