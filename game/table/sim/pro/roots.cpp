#include "game/table/sim/pro/roots.h"

#include <cmath>

namespace game::table::pro {

namespace {

double eval(const double* c, int degree, double t) {
  double v = c[degree];
  for (int k = degree - 1; k >= 0; --k) v = v * t + c[k];
  return v;
}

// A root of the polynomial of `degree` in [lo, hi], where it is monotone and
// changes sign (flo and fhi the values at the ends). Newton steps that stay
// inside the bracket, bisection otherwise. Returns the end of the final
// bracket that keeps `lo`'s sign: a contact is taken just before the touch,
// never with the balls already overlapping.
double refine(const double* c, const double* dc, int degree, double lo, double hi, double flo) {
  const bool loPositive = flo > 0;
  auto loSide = [&](double v) { return (v > 0) == loPositive; };
  double t = 0.5 * (lo + hi);
  for (int it = 0; it < 100; ++it) {
    const double ft = eval(c, degree, t);
    if (ft == 0) return t;
    if (loSide(ft))
      lo = t;
    else
      hi = t;
    const double tol = 1e-15 * (1 + hi);
    if (!(hi - lo > tol)) break;
    const double d = eval(dc, degree - 1, t);
    double next = d != 0 ? t - ft / d : 0.5 * (lo + hi);
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (next - t <= tol && t - next <= tol) {
      // Newton has settled, often from one side only: close the
      // bracket around it on both sides.
      const double left = next - 2 * tol, right = next + 2 * tol;
      if (left > lo && loSide(eval(c, degree, left))) lo = left;
      if (right < hi && !loSide(eval(c, degree, right))) hi = right;
      if (!(hi - lo > 4 * tol)) break;
    }
    t = next;
  }
  return lo;
}

// Turning points of the polynomial of `degree` inside (0, horizon), ascending.
int turningPoints(const double* c, int degree, double horizon, double* out);

int rootsInside(const double* c, int degree, double horizon, double* out) {
  // Roots of c in (0, horizon), ascending, for degree <= 3.
  if (degree <= 2) {
    double r[2];
    const int n = degree == 2 ? quadraticRoots(c[2], c[1], c[0], r) : (c[1] != 0 ? (r[0] = -c[0] / c[1], 1) : 0);
    int m = 0;
    for (int i = 0; i < n; ++i)
      if (r[i] > 0 && r[i] < horizon) out[m++] = r[i];
    return m;
  }
  double tp[3];
  const int n = turningPoints(c, degree, horizon, tp);
  double dc[4];
  for (int k = 1; k <= degree; ++k) dc[k - 1] = k * c[k];
  int m = 0;
  double lo = 0, flo = eval(c, degree, 0);
  for (int i = 0; i <= n; ++i) {
    const double hi = i < n ? tp[i] : horizon;
    const double fhi = eval(c, degree, hi);
    if ((flo > 0 && fhi < 0) || (flo < 0 && fhi > 0))
      out[m++] = refine(c, dc, degree, lo, hi, flo);
    else if (fhi == 0 && hi < horizon)
      out[m++] = hi;
    lo = hi;
    flo = fhi;
  }
  return m;
}

int turningPoints(const double* c, int degree, double horizon, double* out) {
  double dc[4];
  for (int k = 1; k <= degree; ++k) dc[k - 1] = k * c[k];
  return rootsInside(dc, degree - 1, horizon, out);
}

}  // namespace

int quadraticRoots(double a, double b, double c, double out[2]) {
  if (a == 0) {
    if (b == 0) return 0;
    out[0] = -c / b;
    return 1;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return 0;
  // The form without cancellation: q = −(b + sign(b) √disc) / 2.
  const double s = std::sqrt(disc);
  const double q = b >= 0 ? -0.5 * (b + s) : -0.5 * (b - s);
  if (q == 0) {
    out[0] = 0;
    return 1;
  }
  double r0 = q / a, r1 = c / q;
  if (r0 > r1) {
    const double t = r0;
    r0 = r1;
    r1 = t;
  }
  out[0] = r0;
  out[1] = r1;
  return 2;
}

double firstCrossing(const double c[5], double horizon) {
  if (!(horizon > 0)) return kNever;
  int degree = 4;
  while (degree > 0 && c[degree] == 0) --degree;
  const double f0 = c[0];
  if (f0 <= 0) {
    if (c[1] < 0 || (c[1] == 0 && degree >= 2 && c[2] < 0)) return 0;
  }
  if (degree == 0) return kNever;
  double tp[3];
  const int n = turningPoints(c, degree, horizon, tp);
  double dc[4];
  for (int k = 1; k <= degree; ++k) dc[k - 1] = k * c[k];
  double lo = 0, flo = f0;
  for (int i = 0; i <= n; ++i) {
    const double hi = i < n ? tp[i] : horizon;
    const double fhi = eval(c, degree, hi);
    if (flo > 0 && fhi <= 0) {
      if (fhi == 0) return hi;
      return refine(c, dc, degree, lo, hi, flo);
    }
    lo = hi;
    flo = fhi;
  }
  return kNever;
}

}  // namespace game::table::pro
