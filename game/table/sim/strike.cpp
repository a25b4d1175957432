#include "game/table/sim/strike.h"

#include <cmath>
#include <numbers>

#include "game/shell/constants.h"

namespace game::table {

double sliderFraction(double x, double sliderLeft, double sliderWidth) { return (x - sliderLeft) / sliderWidth; }

StrikePlan planStrike(Point c, double cueAngle, double power, double xOffsetPercent, double ballSpan, double armExtra,
                      double unitsPerMetre, double maxForce) {
  StrikePlan p;
  p.power = power;
  p.centre = c;
  p.applicationPoint = c;
  p.burstAt = {c.x - ballSpan / 2, c.y};
  if (!(power > kCancelPower)) return p;
  p.strikes = true;
  p.burst = power == 1;
  p.force = maxForce * power;
  const double a = cueAngle * std::numbers::pi / 180;
  const Point u{std::cos(a), std::sin(a)};  // from the ball towards the stick
  const Point n{u.y, -u.x};                 // u turned 90° anticlockwise on screen
  p.forceVector = {-p.force * u.x, -p.force * u.y};
  if (xOffsetPercent != 0) {
    const double k = xOffsetPercent * ballSpan;
    p.spinArm = ballSpan / 2 + armExtra;
    p.applicationPoint = {c.x + k * u.x + p.spinArm * n.x, c.y + k * u.y + p.spinArm * n.y};
    // (k u + arm n) × (−F u) = −arm F: the part of the arm along the force
    // turns nothing.
    p.torque = -(p.spinArm / unitsPerMetre) * p.force;
  }
  return p;
}

}  // namespace game::table
