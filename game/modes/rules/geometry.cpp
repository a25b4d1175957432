#include "rules/geometry.h"

#include <cmath>
#include <numbers>

namespace rules {

double getVelocity(double vx, double vy) { return std::sqrt(vx * vx + vy * vy); }

double getDistance(double x1, double y1, double x2, double y2) {
  return getVelocity(x1 - x2, y1 - y2);
}

double getAngle(double x1, double y1, double x2, double y2) {
  const double d = getDistance(x1, y1, x2, y2);
  if (d == 0) return 0;  // no direction; callers pass distinct points
  // The quotient can exceed 1 by rounding, which acos would turn into NaN.
  const double q = std::fmin(1.0, std::fabs(x1 - x2) / d);
  const double base = std::acos(q) * 180.0 / std::numbers::pi;
  if (x1 <= x2 && y1 <= y2) return base;
  if (x2 <= x1 && y1 <= y2) return 180 - base;
  if (x2 <= x1 && y2 <= y1) return 180 + base;
  return 360 - base;
}

double cosineFormula(double a, double b, double c) {
  return (a * a + b * b - c * c) / (2 * a * b);
}

}  // namespace rules
