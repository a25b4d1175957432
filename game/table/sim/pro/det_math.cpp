#include "game/table/sim/pro/det_math.h"

#include <cmath>

namespace game::table::pro {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Taylor series on |r| <= π/4, where the terms up to r^17 leave less than
// half an ulp.
double sinSmall(double r) {
  const double r2 = r * r;
  double t = r, sum = r;
  for (int k = 1; k <= 8; ++k) {
    t = -t * r2 / static_cast<double>((2 * k) * (2 * k + 1));
    sum = sum + t;
  }
  return sum;
}

double cosSmall(double r) {
  const double r2 = r * r;
  double t = 1, sum = 1;
  for (int k = 1; k <= 8; ++k) {
    t = -t * r2 / static_cast<double>((2 * k - 1) * (2 * k));
    sum = sum + t;
  }
  return sum;
}

// sin and cos of degrees reduced to an octant: floor and the subtraction of
// whole multiples of 90 are exact.
void sinCosDeg(double degrees, double& s, double& c) {
  const double turns = std::floor(degrees / 90 + 0.5);
  const double rest = degrees - 90 * turns;  // −45 … 45
  const double r = rest * (kPi / 180);
  const double sr = rest == 0 ? 0 : sinSmall(r);
  const double cr = rest == 0 ? 1 : cosSmall(r);
  long q = static_cast<long>(std::fmod(turns, 4));
  if (q < 0) q += 4;
  switch (q) {
    case 0:
      s = sr;
      c = cr;
      break;
    case 1:
      s = cr;
      c = -sr;
      break;
    case 2:
      s = -sr;
      c = -cr;
      break;
    default:
      s = -cr;
      c = sr;
      break;
  }
}

}  // namespace

double sinDeg(double degrees) {
  double s, c;
  sinCosDeg(degrees, s, c);
  return s;
}

double cosDeg(double degrees) {
  double s, c;
  sinCosDeg(degrees, s, c);
  return c;
}

double expNeg(double x) {
  if (!(x <= 0)) return 1;
  if (x < -700) return 0;
  // e^x = (e^(x/2^k))^(2^k) with x/2^k small: halvings and squarings are
  // plain arithmetic.
  int k = 0;
  double r = x;
  while (r < -0.125) {
    r = r / 2;
    ++k;
  }
  double t = 1, sum = 1;
  for (int i = 1; i <= 12; ++i) {
    t = t * r / i;
    sum = sum + t;
  }
  for (int i = 0; i < k; ++i) sum = sum * sum;
  return sum;
}

}  // namespace game::table::pro
