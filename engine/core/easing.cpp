/*
 * Maps progress from 0 to 1 onto eased progress that also starts at 0 and ends at 1. The curved
 * families except bounce are written once as an "in" curve, and three templates mirror and halve
 * it into the other variants; bounce is written as its "out" curve and flipped. The public
 * functions are thin wrappers that give each variant a plain address, which byName hands out by
 * name. Back and elastic curves leave the 0 to 1 range on the way, so callers must accept such
 * values.
 */
#include "engine/core/easing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace engine::easing {
namespace {
constexpr double kPi = std::numbers::pi;
// Sets how far the back curves swing past their ends: backIn dips to about -0.1 near p = 0.42.
constexpr double kBack = 1.70158;

// Builds the out, inOut and outIn variants from an "in" curve.
template <double (*In)(double)>
double outOf(double p) {
  // Turns the curve by half a turn, so a slow start becomes a slow end: quadIn at 0.25 gives 1 -
  // 0.75 * 0.75 = 0.4375.
  return 1.0 - In(1.0 - p);
}
template <double (*In)(double)>
double inOutOf(double p) {
  // Runs the curve at double speed and half height, then its mirror image. With quadIn, 0.25 gives
  // 0.125 and 0.75 gives 0.875; both halves meet at 0.5.
  return p < 0.5 ? In(2 * p) / 2 : 1.0 - In(2 - 2 * p) / 2;
}
template <double (*In)(double)>
double outInOf(double p) {
  // The halves swap places, so the motion is slowest in the middle: with quadIn, 0.25 gives 0.375
  // and 0.75 gives 0.625.
  return p < 0.5 ? outOf<In>(2 * p) / 2 : 0.5 + In(2 * p - 1) / 2;
}

double quadIn(double p) { return p * p; }
double cubicIn(double p) { return p * p * p; }
double quartIn(double p) { return p * p * p * p; }
double quintIn(double p) { return p * p * p * p * p; }
// The cosine of a rounded pi/2 is not exactly 0, so the end is returned as an exact 1.
double sineIn(double p) { return p >= 1 ? 1.0 : 1.0 - std::cos(p * kPi / 2); }
// The power alone would give about 0.001 at p = 0, a visible jump at the start.
double expoIn(double p) { return p <= 0 ? 0.0 : (p >= 1 ? 1.0 : std::pow(2.0, 10 * (p - 1))); }
// The max keeps a p slightly above 1 from making the square root NaN.
double circIn(double p) { return 1.0 - std::sqrt(std::max(0.0, 1.0 - p * p)); }
// Negative until p reaches kBack / (kBack + 1), about 0.63: p = 0.5 gives about -0.088.
double backIn(double p) { return p * p * ((kBack + 1) * p - kBack); }
double elasticIn(double p) {
  if (p <= 0) return 0.0;
  if (p >= 1) return 1.0;
  const double period = 0.3;
  // A quarter period of shift puts the sine at -1 when p is 1, so the swing arrives at its full
  // height of 1.
  const double s = period / 4;
  return -std::pow(2.0, 10 * (p - 1)) * std::sin((p - 1 - s) * (2 * kPi) / period);
}
double bounceOut(double p) {
  // Four parabolas, each reaching 1 where the next begins. n is d squared, so the first arc gets
  // there exactly at p = 1 / d. At p = 0.5 the second arc applies: p becomes about -0.045 and the
  // result about 0.766, just above that arc's low point of 0.75.
  const double n = 7.5625, d = 2.75;
  if (p < 1 / d) return n * p * p;
  if (p < 2 / d) {
    p -= 1.5 / d;
    return n * p * p + 0.75;
  }
  if (p < 2.5 / d) {
    p -= 2.25 / d;
    return n * p * p + 0.9375;
  }
  p -= 2.625 / d;
  return n * p * p + 0.984375;
}
double bounceIn(double p) { return 1.0 - bounceOut(1.0 - p); }
}  // namespace

double linear(double p) { return p; }
double inQuad(double p) { return quadIn(p); }
double outQuad(double p) { return outOf<quadIn>(p); }
double inOutQuad(double p) { return inOutOf<quadIn>(p); }
double outInQuad(double p) { return outInOf<quadIn>(p); }
double inCubic(double p) { return cubicIn(p); }
double outCubic(double p) { return outOf<cubicIn>(p); }
double inOutCubic(double p) { return inOutOf<cubicIn>(p); }
double outInCubic(double p) { return outInOf<cubicIn>(p); }
double inQuart(double p) { return quartIn(p); }
double outQuart(double p) { return outOf<quartIn>(p); }
double inOutQuart(double p) { return inOutOf<quartIn>(p); }
double outInQuart(double p) { return outInOf<quartIn>(p); }
double inQuint(double p) { return quintIn(p); }
double outQuint(double p) { return outOf<quintIn>(p); }
double inOutQuint(double p) { return inOutOf<quintIn>(p); }
double outInQuint(double p) { return outInOf<quintIn>(p); }
double inSine(double p) { return sineIn(p); }
double outSine(double p) { return outOf<sineIn>(p); }
double inOutSine(double p) { return inOutOf<sineIn>(p); }
double outInSine(double p) { return outInOf<sineIn>(p); }
double inExpo(double p) { return expoIn(p); }
double outExpo(double p) { return outOf<expoIn>(p); }
double inOutExpo(double p) { return inOutOf<expoIn>(p); }
double outInExpo(double p) { return outInOf<expoIn>(p); }
double inCirc(double p) { return circIn(p); }
double outCirc(double p) { return outOf<circIn>(p); }
double inOutCirc(double p) { return inOutOf<circIn>(p); }
double outInCirc(double p) { return outInOf<circIn>(p); }
double inBack(double p) { return backIn(p); }
double outBack(double p) { return outOf<backIn>(p); }
double inOutBack(double p) { return inOutOf<backIn>(p); }
double outInBack(double p) { return outInOf<backIn>(p); }
double inElastic(double p) { return elasticIn(p); }
double outElastic(double p) { return outOf<elasticIn>(p); }
double inOutElastic(double p) { return inOutOf<elasticIn>(p); }
double outInElastic(double p) { return outInOf<elasticIn>(p); }
double inBounce(double p) { return bounceIn(p); }
double outBounce(double p) { return bounceOut(p); }
double inOutBounce(double p) { return inOutOf<bounceIn>(p); }
// outOf undoes the flip inside bounceIn, so the first half is bounceOut at half size.
double outInBounce(double p) { return outInOf<bounceIn>(p); }

// Names must match exactly, including case; an unknown name gives nullptr, which the caller must
// check before calling.
Easing byName(std::string_view name) {
  static const std::pair<std::string_view, Easing> table[] = {
      {"linear", linear},
      {"inQuad", inQuad},
      {"outQuad", outQuad},
      {"inOutQuad", inOutQuad},
      {"outInQuad", outInQuad},
      {"inCubic", inCubic},
      {"outCubic", outCubic},
      {"inOutCubic", inOutCubic},
      {"outInCubic", outInCubic},
      {"inQuart", inQuart},
      {"outQuart", outQuart},
      {"inOutQuart", inOutQuart},
      {"outInQuart", outInQuart},
      {"inQuint", inQuint},
      {"outQuint", outQuint},
      {"inOutQuint", inOutQuint},
      {"outInQuint", outInQuint},
      {"inSine", inSine},
      {"outSine", outSine},
      {"inOutSine", inOutSine},
      {"outInSine", outInSine},
      {"inExpo", inExpo},
      {"outExpo", outExpo},
      {"inOutExpo", inOutExpo},
      {"outInExpo", outInExpo},
      {"inCirc", inCirc},
      {"outCirc", outCirc},
      {"inOutCirc", inOutCirc},
      {"outInCirc", outInCirc},
      {"inBack", inBack},
      {"outBack", outBack},
      {"inOutBack", inOutBack},
      {"outInBack", outInBack},
      {"inElastic", inElastic},
      {"outElastic", outElastic},
      {"inOutElastic", inOutElastic},
      {"outInElastic", outInElastic},
      {"inBounce", inBounce},
      {"outBounce", outBounce},
      {"inOutBounce", inOutBounce},
      {"outInBounce", outInBounce},
  };
  for (const auto& [n, f] : table)
    if (n == name) return f;
  return nullptr;
}

}  // namespace engine::easing
