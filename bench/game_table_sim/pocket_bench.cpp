// Slow balls at the classic table's cushions and pockets, with the physics
// engine's own bounce threshold (slow balls die on the rail) beside bounce at
// any speed on the straight faces (the set-up's cushionsBounceAtAnySpeed).
//
//   game_table_sim_pockets [--screen WxH]      (default 480x320, the game's)
//
// Pocket acceptance: one ball starts 90 units from the pocket's mouth (the
// middle of the line between the two straight faces' ends), at an approach
// angle off the pocket's axis (the corner's diagonal, the side pocket's
// perpendicular), aimed in 0.1 degree steps across +-30 degrees around the
// mouth; the width is the sum of the aims that drop, in degrees. Speeds are
// at the mouth (the launch speed adds what the cloth takes over the 90
// units); "launch 76" is 76 units/s at the start, about 13 at the mouth.
// Rebound: a ball straight into a long cushion; the ratio of its speed away
// from the cushion just after the contact to its speed in just before.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <string>

#include "game/modes/rules/table_adapter.h"
#include "game/table/sim/table.h"

namespace {

using game::table::Point;
using game::table::TableEventKind;

constexpr double kDistance = 90;
constexpr double kSweep = 30;  // degrees each side
constexpr double kStepDeg = 0.1;

game::table::TableSetup lone(Point at, bool anySpeed) {
  game::table::TableSetup s;
  s.rack = game::table::RackKind::Empty;
  s.cueBall = at;
  s.cushionsBounceAtAnySpeed = anySpeed;
  return s;
}

// The cue ball is the world's first body.
engine::physics::Body* cueBody(game::table::Table& t) { return t.world().bodies().front(); }

bool drops(game::table::Table& t, Point from, double headingDeg, double speed, bool anySpeed) {
  t.setUp(lone(from, anySpeed));
  const double a = headingDeg * std::numbers::pi / 180;
  cueBody(t)->setLinearVelocity({speed * std::cos(a), speed * std::sin(a)});
  for (int f = 0; f < 1200; ++f) {
    t.step();
    for (const auto& e : t.events())
      if (e.kind == TableEventKind::CueBallPocketed) return true;
    if (!cueBody(t)->isAwake()) return false;
  }
  return false;
}

struct Mouth {
  Point centre;  // middle of the line between the jaws' inner ends
  Point axis;    // unit, from the pocket into the table
};

// Inner faces: an end cushion's vertices 1-2, a side cushion's 2-3.
Mouth cornerMouth(const game::table::TableGeometry& g) {
  const auto end = game::table::cushionWorldVertices(g.cushions[0]);   // left end
  const auto side = game::table::cushionWorldVertices(g.cushions[2]);  // top left side
  const Point endTip = end[1], sideTip = side[3];
  const Point m{(endTip.x + sideTip.x) / 2, (endTip.y + sideTip.y) / 2};
  const double k = std::sqrt(0.5);
  return {m, {k, k}};
}

Mouth sideMouth(const game::table::TableGeometry& g) {
  const auto left = game::table::cushionWorldVertices(g.cushions[2]);
  const auto right = game::table::cushionWorldVertices(g.cushions[3]);
  const Point a = left[2], b = right[3];
  return {{(a.x + b.x) / 2, (a.y + b.y) / 2}, {0, 1}};
}

double acceptance(game::table::Table& t, const Mouth& m, double approachDeg, double speedAtMouth, bool launchSpeed,
                  bool anySpeed) {
  const double base = std::atan2(m.axis.y, m.axis.x) + approachDeg * std::numbers::pi / 180;
  const Point from{m.centre.x + kDistance * std::cos(base), m.centre.y + kDistance * std::sin(base)};
  const double heading = base * 180 / std::numbers::pi + 180;
  const double speed = launchSpeed ? speedAtMouth : speedAtMouth + t.setup().ball.linearDamping * kDistance;
  int in = 0;
  const int n = static_cast<int>(std::lround(kSweep / kStepDeg));
  for (int i = -n; i <= n; ++i)
    if (drops(t, from, heading + i * kStepDeg, speed, anySpeed)) ++in;
  return in * kStepDeg;
}

// Speed away from the cushion over speed into it, at the first contact.
double rebound(game::table::Table& t, double speed, bool anySpeed) {
  const auto& g = t.geometry();
  const Point from{g.placement.left + 30, g.centre.y};
  t.setUp(lone(from, anySpeed));
  // What the cloth takes over the 30 units, so it meets the rail at `speed`.
  cueBody(t)->setLinearVelocity({-(speed + t.setup().ball.linearDamping * 30), 0});
  double lastVx = 0;
  for (int f = 0; f < 1200; ++f) {
    t.step();
    const double vx = cueBody(t)->linearVelocity().x;
    if (lastVx < -1 && vx > -1) return std::max(vx, 0.0) / -lastVx;  // 0: it died on the rail
    lastVx = vx;
  }
  return -1;
}

// The Easy bot's shot at one object ball from random layouts: how often it
// pots it (cue ball still on the table). `onRail`: the ball starts frozen to
// a long cushion, as slow balls used to end up.
double easyPots(game::table::Table& t, bool anySpeed, bool onRail, int layouts) {
  const auto& g = t.geometry();
  const auto& l = g.placement;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> ux(l.left, l.right), uy(l.top, l.bottom);
  const auto layout = game::table::rulesLayout(g);
  int tried = 0, potted = 0;
  for (int i = 0; i < layouts; ++i) {
    Point ball{ux(rng), uy(rng)};
    if (onRail) ball.y = (i % 2) ? l.top - 1 : l.bottom + 1;  // one unit inside the placement limit: on the rail
    Point cue{ux(rng), uy(rng)};
    if (std::hypot(cue.x - ball.x, cue.y - ball.y) < 4 * g.ballRadius) continue;
    game::table::TableSetup s = lone(cue, anySpeed);
    s.spots = {{1, ball, "solid"}};
    t.setUp(s);
    const auto target =
        game::rules::botChooseTarget({1}, game::table::botView(t), layout, game::table::rulesRayCast(t));
    if (target.pocket == 0) continue;
    const auto shot = game::rules::botStrike(target, game::table::botView(t), layout);
    t.strikeWithForce({shot.forceX, shot.forceY});
    bool in = false, scratch = false;
    for (int f = 0; f < 6000 && !t.shotOver(); ++f) {
      t.step();
      for (const auto& e : t.events()) {
        if (e.kind == TableEventKind::BallPocketed) in = true;
        if (e.kind == TableEventKind::CueBallPocketed) scratch = true;
      }
    }
    ++tried;
    if (in && !scratch) ++potted;
  }
  return tried > 0 ? static_cast<double>(potted) / tried : 0;
}

}  // namespace

int main(int argc, char** argv) {
  int w = 480, h = 320;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screen") == 0 && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &w, &h) == 2) {
      ++i;
    } else {
      std::fputs(
          "usage: game_table_sim_pockets [--screen WxH]\nSlow-ball pocket acceptance widths and cushion rebounds, "
          "with the engine's bounce threshold and with bounce at any speed.\n",
          stdout);
      return std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ? 0 : 2;
    }
  }
  game::table::Table t(game::table::makeTableGeometry(w, h));
  std::printf("table %dx%d, scale %.4f, ball radius %.2f units\n", w, h, t.geometry().tableScale,
              t.geometry().ballRadius);
  std::printf("pocket acceptance, degrees of aim that drop (engine threshold -> any speed)\n");
  std::printf("%-7s %-9s %14s %14s %14s %14s\n", "pocket", "approach", "launch 76", "mouth 20", "mouth 40", "mouth 76");
  const struct {
    const char* name;
    Mouth mouth;
  } pockets[] = {{"corner", cornerMouth(t.geometry())}, {"side", sideMouth(t.geometry())}};
  for (const auto& p : pockets)
    for (const double approach : {0.0, 20.0, -20.0, 40.0, -40.0}) {
      std::printf("%-7s %-9.0f", p.name, approach);
      const struct {
        double v;
        bool launch;
      } speeds[] = {{76, true}, {20, false}, {40, false}, {76, false}};
      for (const auto& sp : speeds) {
        const double before = acceptance(t, p.mouth, approach, sp.v, sp.launch, false);
        const double after = acceptance(t, p.mouth, approach, sp.v, sp.launch, true);
        std::printf("  %5.1f -> %5.1f", before, after);
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  std::printf("rebound off a long cushion, speed out / speed in (engine threshold -> any speed)\n");
  for (const double v : {10.0, 20.0, 40.0, 76.0, 150.0}) {
    const double before = rebound(t, v, false);
    const double after = rebound(t, v, true);
    std::printf("  in at %5.0f units/s: %.3f -> %.3f\n", v, before, after);
  }
  std::printf("the Easy bot's pot of one ball from 4000 random layouts (engine threshold -> any speed)\n");
  for (const bool onRail : {false, true}) {
    const double before = easyPots(t, false, onRail, 4000);
    const double after = easyPots(t, true, onRail, 4000);
    std::printf("  %-16s %.3f -> %.3f\n", onRail ? "ball on a rail:" : "ball anywhere:", before, after);
  }
  return 0;
}
