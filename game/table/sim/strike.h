#pragma once
// The strike as numbers: the power slider's fraction, the force on the cue
// ball, where it acts and the spin it gives. No physics world here; the
// table applies the plan (table.h).

#include "game/shell/constants.h"
#include "game/table/sim/geometry.h"

namespace game::table {

// Below or at this slider fraction a release cancels the shot.
inline constexpr double kCancelPower = 0.05;
// The strike point circle sits this far beyond half a ball span: 2 on the
// eight-ball family of tables, 4 on the arcade table.
inline constexpr double kStrikeArmExtra = 2;
inline constexpr double kArcadeStrikeArmExtra = 4;

// Slider fraction of a release at x: (x − left) / width, not clamped, so a
// release past the right end gives more than 1.
double sliderFraction(double x, double sliderLeft, double sliderWidth);

struct StrikePlan {
  bool strikes = false;  // false: power ≤ 0.05, nothing happens
  bool burst = false;    // power exactly 1: the scene plays the particle burst
  double power = 0;
  double force = 0;        // newtons, maxForce × power
  Point forceVector;       // newtons, (−F cos θ, −F sin θ): away from the stick
  Point centre;            // the cue ball's centre C
  Point applicationPoint;  // P: C, or C + k u + arm n for an off-centre choice
  // The lever arm across the force, content units: 0 for a centre strike,
  // ballSpan/2 + extra for any off-centre one.
  double spinArm = 0;
  // Newton-metres, clockwise positive (y down): −arm × F for an off-centre
  // strike, so the ball turns anticlockwise on screen.
  double torque = 0;
  Point burstAt;  // (C.x − ballSpan/2, C.y), where the burst plays
};

// cueAngle: degrees, the side of the ball the stick lies on; the shot goes
// towards cueAngle + 180. xOffsetPercent: −1 … 1, 0 = centre.
// unitsPerMetre converts the lever arm for the torque.
StrikePlan planStrike(Point cueBall, double cueAngle, double power, double xOffsetPercent, double ballSpan,
                      double armExtra = kStrikeArmExtra, double unitsPerMetre = 60, double maxForce = game::MAX_FORCE);

}  // namespace game::table
