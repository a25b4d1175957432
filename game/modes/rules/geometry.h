#pragma once

#include "game/shell/common.h"

// The bot's plane geometry: the shell's getVelocity, getDistance, getAngle and
// cosineFormula (content units, degrees clockwise from +x, y down), plus a
// point type and point overloads so the bot's formulas read as written.

namespace game::rules {

using game::cosineFormula;
using game::getAngle;
using game::getDistance;
using game::getVelocity;

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

inline double getDistance(Point a, Point b) { return game::getDistance(a.x, a.y, b.x, b.y); }
inline double getAngle(Point from, Point to) { return game::getAngle(from.x, from.y, to.x, to.y); }

}  // namespace game::rules
