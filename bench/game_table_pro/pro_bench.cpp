// The Pro table's figures:
//   1. a full-power eight-ball break (and a nine-ball one) simulated event
//      to event until rest: CPU time per break (median over many, one core),
//      and how the rack breaks (also with the tip a little below centre);
//   2. a headless Pro table stepping 1/60 s frames through breaks, with an
//      aim ray and the balls read every frame as a scene does: frames/s;
//      where the cue ball goes after the rack sends it back;
//   3. random shots from random layouts: balls off the table, overlapping
//      at rest or inside a cushion, shots that never rest.
//
//   game_table_pro_bench [breaks] [frame-breaks] [random-shots]   (default 2000 200 10000)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "game/table/sim/pro/cue.h"
#include "game/table/sim/pro/pro_rack.h"
#include "game/table/sim/pro/pro_table.h"
#include "game/table/sim/pro/roots.h"

namespace {

using game::table::pro::Vec2;

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// offsetY: the tip's height on the cue ball (−1 … 1 of the miscue limit); a
// little below centre is the usual break, the cue ball arriving without follow.
void breaks(const game::table::TableGeometry& g, int runs, bool nineBall, double offsetY = 0) {
  const game::table::pro::ProLayout layout = game::table::pro::makeProLayout(g);
  game::table::pro::Params params;
  params.ballRadius = layout.ballRadius;
  game::table::pro::Simulator sim(layout.layout, params);
  const Vec2 cueAt = layout.frame.toMetres(g.cueStart);
  std::vector<double> cpu, rest;
  double events = 0;
  // How the rack breaks: object balls that end more than a diameter from
  // their rack spot (pocketed ones count), object balls pocketed, cue
  // ball scratches, and how far the cue ball rests behind the apex.
  const int objects = nineBall ? 9 : 15;
  const double R = layout.ballRadius;
  long movedSum = 0, pocketedSum = 0, scratches = 0, pocketingBreaks = 0;
  int movedMin = objects;
  double spreadSum = 0;
  std::vector<double> cueBack;
  for (int i = 0; i < runs; ++i) {
    sim.reset();
    const auto seed = static_cast<std::uint64_t>(i);
    for (const game::table::BallSpot& s :
         nineBall ? game::table::pro::proNineBallRack(layout, seed) : game::table::pro::proEightBallRack(layout, seed))
      sim.addBall(layout.frame.toMetres(s.position));
    const int cue = sim.addBall(cueAt);
    std::vector<Vec2> start;
    for (int k = 0; k < objects; ++k) start.push_back(sim.at(k).position);
    const double apexX = -game::table::pro::kPlayingLength / 4;
    // A little off the rack's line, a different one each time.
    const double dy = 0.004 * ((i % 11) - 5);
    const Vec2 d{-1, dy};
    const Vec2 u = (1 / game::table::pro::norm(d)) * d;
    const game::table::pro::CueHit h =
        game::table::pro::cueHit(u, game::table::kProFullPowerSpeed, 0, offsetY, layout.ballRadius);
    const double a = cpuSeconds();
    sim.strike(cue, h.velocity, h.spin);
    sim.runToRest();
    const double b = cpuSeconds();
    cpu.push_back(b - a);
    rest.push_back(sim.time());
    events += sim.shotEvents();
    sim.takeEvents();
    int moved = 0, pocketed = 0;
    Vec2 mid{};
    std::vector<Vec2> onCloth;
    for (int k = 0; k < objects; ++k) {
      const game::table::pro::BallNow b = sim.at(k);
      if (!b.onTable) {
        ++pocketed;
        ++moved;
        continue;
      }
      if (game::table::pro::norm(b.position - start[static_cast<std::size_t>(k)]) > 2 * R) ++moved;
      onCloth.push_back(b.position);
      mid = mid + b.position;
    }
    // The spread: the balls left on the cloth, root mean square from their middle.
    double spread = 0;
    if (!onCloth.empty()) {
      mid = (1.0 / static_cast<double>(onCloth.size())) * mid;
      for (const Vec2& p : onCloth) spread += game::table::pro::dot(p - mid, p - mid);
      spread = std::sqrt(spread / static_cast<double>(onCloth.size()));
    }
    spreadSum += spread;
    movedSum += moved;
    movedMin = std::min(movedMin, moved);
    pocketedSum += pocketed;
    pocketingBreaks += pocketed > 0 ? 1 : 0;
    if (!sim.at(cue).onTable)
      ++scratches;
    else
      cueBack.push_back(sim.at(cue).position.x - apexX);
  }
  if (offsetY != 0)
    std::printf("(struck %.2f R %s centre) ", std::abs(offsetY) * game::table::pro::kMiscueLimit,
                offsetY < 0 ? "below" : "above");
  std::printf(
      "%s break, %d breaks: object balls moved more than a diameter (or pocketed) mean %.2f of %d, min %d; "
      "pocketed per break %.2f (%.0f %% of breaks pocket one); cue ball scratches %.1f %%; "
      "spread (rms from the middle) %.3f m; cue ball rests behind the apex median %.2f m (p90 %.2f)\n",
      nineBall ? "9-ball" : "8-ball", runs, static_cast<double>(movedSum) / runs, objects, movedMin,
      static_cast<double>(pocketedSum) / runs, 100.0 * static_cast<double>(pocketingBreaks) / runs,
      100.0 * static_cast<double>(scratches) / runs, spreadSum / runs, cueBack.empty() ? 0.0 : percentile(cueBack, 0.5),
      cueBack.empty() ? 0.0 : percentile(cueBack, 0.9));
  std::printf(
      "%s break to rest, %d breaks: CPU per break median %.3f ms (p10 %.3f, p90 %.3f); "
      "%.1f events, rest after %.2f s of table time (median)\n",
      nineBall ? "9-ball" : "8-ball", runs, 1e3 * percentile(cpu, 0.5), 1e3 * percentile(cpu, 0.1),
      1e3 * percentile(cpu, 0.9), events / runs, percentile(rest, 0.5));
}

// Where a full-power break's cue ball goes: its speed just after the rack
// sends it back (along the break, as a share of its speed arriving), and
// the pockets its scratches end in (the two at the head end, behind the
// cue ball's start, or the other four). Event by event, not timed.
void breakRecoil(const game::table::TableGeometry& g, int runs, double offsetY) {
  const game::table::pro::ProLayout layout = game::table::pro::makeProLayout(g);
  game::table::pro::Params params;
  params.ballRadius = layout.ballRadius;
  game::table::pro::Simulator sim(layout.layout, params);
  const Vec2 cueAt = layout.frame.toMetres(g.cueStart);
  std::vector<double> back;
  int headScratches = 0, otherScratches = 0;
  for (int i = 0; i < runs; ++i) {
    sim.reset();
    for (const game::table::BallSpot& s : game::table::pro::proEightBallRack(layout, static_cast<std::uint64_t>(i)))
      sim.addBall(layout.frame.toMetres(s.position));
    const int cue = sim.addBall(cueAt);
    const Vec2 d{-1, 0.004 * ((i % 11) - 5)};
    const Vec2 u = (1 / game::table::pro::norm(d)) * d;
    const game::table::pro::CueHit h =
        game::table::pro::cueHit(u, game::table::kProFullPowerSpeed, 0, offsetY, layout.ballRadius);
    sim.strike(cue, h.velocity, h.spin);
    bool first = true;
    for (double t = sim.nextEventTime(); t < game::table::pro::kNever; t = sim.nextEventTime()) {
      const double arriving = game::table::pro::dot(sim.at(cue).velocity, u);
      sim.advanceTo(t);
      for (const game::table::pro::SimEvent& e : sim.takeEvents()) {
        if (first && e.kind == game::table::pro::SimEventKind::BallBall && (e.ball == cue || e.other == cue)) {
          first = false;
          back.push_back(-game::table::pro::dot(sim.at(cue).velocity, u) / arriving);
        }
        if (e.kind == game::table::pro::SimEventKind::Pocket && e.ball == cue) {
          for (const game::table::pro::Pocket& p : layout.layout.pockets)
            if (p.index == e.other)
              (p.centre.x * cueAt.x > 0 && std::abs(p.centre.x) > 0.5 * layout.layout.halfLength ? headScratches
                                                                                                  : otherScratches)++;
        }
      }
    }
  }
  std::printf(
      "8-ball break, %d breaks, tip %.2f R %s centre: the cue ball comes back off the rack at %.1f %% of its "
      "speed (median; p10 %.1f, p90 %.1f); scratches %.1f %% in the head corners, %.1f %% elsewhere\n",
      runs, std::abs(offsetY) * game::table::pro::kMiscueLimit, offsetY < 0 ? "below" : "above",
      100 * percentile(back, 0.5), 100 * percentile(back, 0.1), 100 * percentile(back, 0.9),
      100.0 * headScratches / runs, 100.0 * otherScratches / runs);
}

void frames(const game::table::TableGeometry& g, int runs) {
  game::table::ProTable t(g);
  long count = 0;
  long hits = 0;
  double seconds = 0;
  for (int i = 0; i < runs; ++i) {
    game::table::TableSetup s = game::table::TableSetup::eightBall();
    s.rackSeed = static_cast<std::uint64_t>(i);
    t.setUp(s);
    t.strikeCue({.cueAngle = 0.05 * (i % 20) - 0.5, .power = 1});
    const double a = cpuSeconds();
    while (!t.shotOver() && count < 100000000) {
      t.step();
      t.events();
      hits += t.aimPath(180).hit ? 1 : 0;
      for (const game::table::BallState& b : t.balls()) hits += b.awake ? 1 : 0;
      ++count;
    }
    seconds += cpuSeconds() - a;
  }
  std::printf("headless Pro table, %d breaks: %.0f frames/s over %ld frames (%ld checks)\n", runs, count / seconds,
              count, hits);
}

void randomShots(const game::table::TableGeometry& g, int shots) {
  game::table::ProTable t(g);
  const game::table::pro::ProLayout& L = t.layout();
  const double R = L.ballRadius;
  game::table::pro::SeededRandom rng(20261225);
  auto unit = [&] { return static_cast<double>(rng.below(1 << 30)) / (1 << 30); };
  long off = 0, overlaps = 0, inCushion = 0, neverRest = 0, pocketed = 0, miscues = 0;
  long frameCount = 0;
  const double a = cpuSeconds();
  for (int shot = 0; shot < shots; ++shot) {
    game::table::TableSetup s;
    s.rack = game::table::RackKind::Empty;
    const int n = 1 + rng.below(15);
    std::vector<Vec2> at;
    while (static_cast<int>(at.size()) < n + 1) {
      const Vec2 p{(2 * unit() - 1) * (L.layout.halfLength - R), (2 * unit() - 1) * (L.layout.halfWidth - R)};
      bool free = true;
      for (const Vec2& q : at) free = free && game::table::pro::norm(p - q) >= 2 * R;
      if (free) at.push_back(p);
    }
    s.cueBall = L.frame.toContent(at[0]);
    for (int k = 1; k <= n; ++k) s.spots.push_back({k, L.frame.toContent(at[static_cast<std::size_t>(k)]), "ball"});
    t.setUp(s);
    const game::table::StrikeOutcome out = t.strikeCue({.cueAngle = 360 * unit(),
                                                        .power = 0.06 + 0.94 * unit(),
                                                        .offsetX = 2 * unit() - 1,
                                                        .offsetY = 2 * unit() - 1});
    if (!out.struck) std::printf("shot %d refused: %s\n", shot, out.error.c_str());
    miscues += out.miscue ? 1 : 0;
    int f = 0;
    while (!t.shotOver() && f < 60 * 60) {
      t.step();
      t.events();
      ++f;
    }
    frameCount += f;
    if (!t.shotOver()) ++neverRest;
    std::vector<Vec2> rest;
    for (const game::table::BallState& b : t.balls()) {
      if (!b.active) {
        ++pocketed;
        continue;
      }
      const Vec2 p = L.frame.toMetres(b.position);
      // On the cloth, or at most a radius into a mouth, or hanging on a pocket's hole.
      bool hanging = false;
      for (const game::table::pro::Pocket& pk : L.layout.pockets)
        hanging = hanging || game::table::pro::norm(p - pk.centre) < pk.dropRadius + R;
      if (!hanging && (std::abs(p.x) > L.layout.halfLength + R || std::abs(p.y) > L.layout.halfWidth + R)) {
        ++off;
        if (std::getenv("PRO_BENCH_DEBUG"))
          std::printf("off: shot %d ball %d at (%.4f, %.4f)\n", shot, b.index, p.x, p.y);
      }
      for (const game::table::pro::Segment& seg : L.layout.segments) {
        const Vec2 d = seg.b - seg.a;
        double u = game::table::pro::dot(p - seg.a, d) / game::table::pro::dot(d, d);
        u = u < 0 ? 0 : (u > 1 ? 1 : u);
        const Vec2 c = seg.a + u * d;
        if (game::table::pro::norm(p - c) < R - 1e-9) {
          ++inCushion;
          break;
        }
      }
      for (const Vec2& q : rest)
        if (game::table::pro::norm(p - q) < 2 * R - 1e-9) ++overlaps;
      rest.push_back(p);
    }
  }
  const double seconds = cpuSeconds() - a;
  std::printf(
      "%d random shots (%.1f s CPU, %ld frames): %ld balls off the table, %ld overlaps at rest, "
      "%ld balls inside a cushion, %ld shots that never rest; %ld balls pocketed, %ld miscues, "
      "%d stalled shots, %d balls dropped past a corner's hole beyond the cushions' backs\n",
      shots, seconds, frameCount, off, overlaps, inCushion, neverRest, pocketed, miscues, t.stalledShots(),
      t.simulator().escapes());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::puts(
        "usage: game_table_pro_bench [BREAKS 2000] [FRAME_RUNS 200] [SHOTS 10000]\n"
        "Pro table: CPU per break, headless frames a second, random shots that end badly.");
    return 0;
  }
  const int breakRuns = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int frameRuns = argc > 2 ? std::atoi(argv[2]) : 200;
  const int shotRuns = argc > 3 ? std::atoi(argv[3]) : 10000;
  const game::table::TableGeometry g = game::table::makeTableGeometry(568, 320);
  breaks(g, breakRuns, false);
  breaks(g, breakRuns, true);
  breaks(g, breakRuns, false, -0.3);
  breakRecoil(g, breakRuns, 0);
  breakRecoil(g, breakRuns, 0.6);
  frames(g, frameRuns);
  randomShots(g, shotRuns);
  return 0;
}
