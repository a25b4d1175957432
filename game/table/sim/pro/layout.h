#pragma once
// The drawn table in the Pro simulation's units: the classic layout's cushion
// polygons, pockets and ball radius, scaled so that the cloth between the end
// cushions' faces is 2.54 m long (a nine-foot table), with y turned up.

#include "game/table/sim/geometry.h"
#include "game/table/sim/pro/sim.h"

namespace game::table::pro {

inline constexpr double kPlayingLength = 2.54;  // m, between the end cushions' faces

// Content units (origin top left, y down) against metres (origin at the
// table's centre, y up).
struct Frame {
  Point centre;
  double unitsPerMetre = 1;

  Vec2 toMetres(Point p) const { return {(p.x - centre.x) / unitsPerMetre, (centre.y - p.y) / unitsPerMetre}; }
  Point toContent(Vec2 p) const { return {centre.x + p.x * unitsPerMetre, centre.y - p.y * unitsPerMetre}; }
  Vec2 velocityToMetres(Point v) const { return {v.x / unitsPerMetre, -v.y / unitsPerMetre}; }
  Point velocityToContent(Vec2 v) const { return {v.x * unitsPerMetre, -v.y * unitsPerMetre}; }
};

struct ProLayout {
  Frame frame;
  Layout layout;
  double ballRadius = 0;  // m
};

ProLayout makeProLayout(const TableGeometry& g);

}  // namespace game::table::pro
