#pragma once
// Helpers of the Pro table's tests: the drawn table in metres, an open cloth
// without cushions, and a figure printed and recorded for the closing note.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "game/table/sim/pro/cue.h"
#include "game/table/sim/pro/layout.h"
#include "game/table/sim/pro/pro_table.h"
#include "game/table/sim/pro/roots.h"
#include "game/table/sim/pro/sim.h"

namespace protest {

using game::table::pro::Vec2;
using game::table::pro::Vec3;

inline game::table::TableGeometry drawnTable() { return game::table::makeTableGeometry(568, 320); }
inline const game::table::pro::ProLayout& drawnLayout() {
  static const game::table::pro::ProLayout l = game::table::pro::makeProLayout(drawnTable());
  return l;
}
inline double ballRadius() { return drawnLayout().ballRadius; }

inline game::table::pro::Params params() {
  game::table::pro::Params p;
  p.ballRadius = ballRadius();
  return p;
}

// No cushions and no pockets: the "open cloth" of the figures.
inline game::table::pro::Simulator openCloth() {
  game::table::pro::Layout l;
  l.halfLength = 100;
  l.halfWidth = 100;
  return game::table::pro::Simulator(l, params());
}
inline game::table::pro::Simulator drawnCloth() { return game::table::pro::Simulator(drawnLayout().layout, params()); }

// A rolling ball's spin for velocity v.
inline Vec3 rollingSpin(Vec2 v) { return {-v.y / ballRadius(), v.x / ballRadius(), 0}; }

// Runs events until one of `kind` is handled; returns it.
inline game::table::pro::SimEvent runUntil(game::table::pro::Simulator& s, game::table::pro::SimEventKind kind) {
  for (int guard = 0; guard < 1000; ++guard) {
    const double t = s.nextEventTime();
    if (!(t < game::table::pro::kNever)) break;
    s.advanceTo(t);
    for (const game::table::pro::SimEvent& e : s.takeEvents())
      if (e.kind == kind) return e;
  }
  ADD_FAILURE() << "no such event";
  return {};
}

inline double degrees(double radians) { return radians * 180 / 3.14159265358979323846; }

// Prints the measured figure beside its reference and records it as a test
// property (the XML report carries it).
inline void figure(const std::string& name, double measured, double reference, const char* unit) {
  std::printf("[figure] %s: %.4f %s (reference %.4f)\n", name.c_str(), measured, unit, reference);
  ::testing::Test::RecordProperty(name, std::to_string(measured));
}

}  // namespace protest
