// level-solver: finds, for every arcade level, a sequence of strikes that
// clears it within the cue allowance, using the table simulation the game
// runs, and records the sequences.
//
//   level-solver [--threads N] [--out FILE] [--only STAGE-LEVEL] [--attempts N]
//
// Search: at each turn the solver aims ghost-ball shots at every ball and
// pocket with a few powers (and, when none of those pots, random shots to
// split clusters), simulates each on a copy of the table built from the
// current positions, and plays the best on the real table: most balls potted,
// no scratch, then the most open pots left for the next turn. A failed
// attempt starts again from the level's start with more randomness.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/modes/arcade/arcade_level.h"
#include "game/modes/arcade/level_data.h"
#include "game/modes/arcade/solutions.h"
#include "game/table/sim/pro/make_table_model.h"

namespace {

using game::arcade::Strike;
using game::table::Point;

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxStrikes = 40;

struct Position {
  Point cue;
  std::vector<game::table::BallSpot> balls;  // object balls still in play
};

Position positionOf(const game::table::TableModel& t) {
  Position p;
  for (const auto& b : t.balls()) {
    if (b.index == game::table::kCueBall)
      p.cue = b.position;
    else if (b.active && !b.hasTouched)
      p.balls.push_back({b.index, b.position, b.name});
  }
  return p;
}

double segDist(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  double u = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
  u = std::clamp(u, 0.0, 1.0);
  return std::hypot(p.x - a.x - u * dx, p.y - a.y - u * dy);
}

bool clear(const Position& pos, Point a, Point b, int skipA, int skipB, double r) {
  for (const auto& o : pos.balls)
    if (o.index != skipA && o.index != skipB && segDist(o.position, a, b) < 2 * r - 0.5) return false;
  return true;
}

struct Aim {
  double angle;  // cue angle: the shot goes towards angle + 180
  double cut;    // cosine between the cue ball's path and the object ball's
};

// Straight pots open from the cue ball: ghost-ball aims at each ball and pocket.
std::vector<Aim> openPots(const Position& pos, const game::table::TableGeometry& g, double minCut) {
  std::vector<Aim> out;
  const double r = g.ballRadius;
  for (const auto& b : pos.balls) {
    for (const auto& pk : g.pockets) {
      const double ux = pk.centre.x - b.position.x, uy = pk.centre.y - b.position.y;
      const double ul = std::hypot(ux, uy);
      const Point ghost{b.position.x - ux / ul * 2 * r, b.position.y - uy / ul * 2 * r};
      const double vx = ghost.x - pos.cue.x, vy = ghost.y - pos.cue.y;
      const double vl = std::hypot(vx, vy);
      if (vl < 1e-6) continue;
      const double cut = (vx * ux + vy * uy) / (vl * ul);
      if (cut < minCut) continue;
      if (!clear(pos, pos.cue, ghost, b.index, -1, r) || !clear(pos, b.position, pk.centre, b.index, -1, r)) continue;
      out.push_back({std::atan2(vy, vx) * 180 / kPi + 180, cut});
    }
  }
  return out;
}

double potential(const Position& pos, const game::table::TableGeometry& g) {
  double s = 0;
  for (const auto& a : openPots(pos, g, 0.3)) s += a.cut;
  return s;
}

double round4(double v) { return std::round(v * 1e4) / 1e4; }

struct Solver {
  const game::table::TableGeometry g = game::arcade::solutionGeometry();
  long tried = 0;

  struct Trial {
    Strike s;
    double score = -1e18;
  };

  // Simulates one strike from a position on a fresh table.
  double evaluate(const Position& pos, const game::arcade::Level& level, int cuesLeft, const Strike& s) {
    ++tried;
    game::table::TableSetup setup = game::table::TableSetup::arcade(level);
    setup.rack = game::table::RackKind::Empty;
    setup.spots = pos.balls;
    setup.cueBall = pos.cue;
    const auto model = game::table::makeTableModel(game::table::TableKind::Classic, g);
    game::table::TableModel& t = *model;
    t.setUp(setup);
    game::arcade::ArcadeLevel rules(static_cast<int>(pos.balls.size()));
    rules.setRemainingCue(cuesLeft);
    // The rules number balls 1..n; map the table's numbers onto that.
    std::vector<int> local(level.balls.size() + 1, 0);
    for (std::size_t i = 0; i < pos.balls.size(); ++i)
      local[static_cast<std::size_t>(pos.balls[i].index)] = static_cast<int>(i) + 1;
    if (!t.strikeFromSlider({.cueAngle = s.angle, .power = s.power, .offsetX = s.xOffset}).struck) return -1e18;
    rules.strike();
    bool rest = false;
    bool scratch = false;
    for (int f = 0; f < game::arcade::kMaxShotFrames && !rest && rules.outcome() == game::arcade::Outcome::Playing;
         ++f) {
      t.step();
      for (auto e : t.events()) {
        if (e.kind == game::table::TableEventKind::AtRest) rest = true;
        if (e.kind == game::table::TableEventKind::CueBallPocketed && e.first) scratch = true;
        if (e.kind == game::table::TableEventKind::BallPocketed) e.ball = local[static_cast<std::size_t>(e.ball)];
        rules.onEvent(e, t.nowMs(), {});
      }
    }
    if (rules.outcome() == game::arcade::Outcome::Won) return 1e9;
    if (scratch || rules.outcome() == game::arcade::Outcome::Lost || !rest) return -1e18;
    return rules.potted() * 1000.0 + potential(positionOf(t), g);
  }

  // Finds strikes for a level; empty when every attempt failed.
  std::vector<Strike> solve(const game::arcade::Level& level, int attempts, unsigned seed) {
    std::mt19937 rng(seed);
    for (int attempt = 0; attempt < attempts; ++attempt) {
      const auto realModel = game::table::makeTableModel(game::table::TableKind::Classic, g);
      game::table::TableModel& real = *realModel;
      real.setUp(game::table::TableSetup::arcade(level));
      game::arcade::ArcadeLevel rules(static_cast<int>(level.balls.size()));
      std::vector<Strike> played;
      while (rules.outcome() == game::arcade::Outcome::Playing && static_cast<int>(played.size()) < kMaxStrikes) {
        const Position pos = positionOf(real);
        std::vector<Trial> trials;
        auto consider = [&](const Strike& s) {
          Trial tr{s, evaluate(pos, level, rules.getRemainingCue() - rules.pendingPenalties(), s)};
          // Later attempts shake the ranking so they try other lines.
          if (attempt > 0 && tr.score > -1e17)
            tr.score += std::uniform_real_distribution<double>(0, 300.0 * attempt)(rng);
          trials.push_back(tr);
        };
        auto best = [&] {
          return std::max_element(trials.begin(), trials.end(),
                                  [](const Trial& x, const Trial& y) { return x.score < y.score; });
        };
        // Easiest pots first; the first that pots and leaves another
        // open pot is taken, so the count of shots tried grows with
        // how hard the table is.
        std::vector<Aim> aims = openPots(pos, g, 0.12);
        std::stable_sort(aims.begin(), aims.end(), [](const Aim& x, const Aim& y) { return x.cut > y.cut; });
        bool taken = false;
        for (std::size_t k = 0; k < aims.size() && !taken; ++k) {
          for (double p : {0.55, 0.3, 0.85}) {
            consider({round4(aims[k].angle), p, 0});
            const double sc = trials.back().score;
            if (sc >= 1e9 || (sc >= 1000 && std::fmod(sc, 1000.0) > 0.5 && attempt == 0)) {
              taken = true;
              break;
            }
          }
        }
        if (trials.empty() || best()->score < 1000) {
          std::uniform_real_distribution<double> ang(0, 360), pw(0.35, 1.0);
          std::uniform_int_distribution<int> off(-1, 1);
          for (int k = 0; k < 40; ++k) consider({round4(ang(rng)), round4(pw(rng)), static_cast<double>(off(rng))});
        }
        if (trials.empty()) break;
        const Strike s = best()->s;
        played.push_back(s);
        game::arcade::playShot(real, rules, s);
      }
      if (rules.outcome() == game::arcade::Outcome::Won) {
        // The record must win when replayed from the start exactly.
        const auto checkModel = game::table::makeTableModel(game::table::TableKind::Classic, g);
        game::table::TableModel& check = *checkModel;
        if (game::arcade::replayLevel(check, level, played).outcome == game::arcade::Outcome::Won) return played;
      }
    }
    return {};
  }
};

struct Job {
  int stage, level;
  std::vector<Strike> strikes;
  long tried = 0;
  int cuesLeft = 0;
  double seconds = 0;
  double replayMs = 0;
  bool solved = false;
};

}  // namespace

constexpr const char* kUsage =
    "usage: level-solver [--threads N] [--attempts N] [--out FILE] [--only S-L]\n"
    "  --threads N    search threads, 1 to 8 (default 6)\n"
    "  --attempts N   fresh starts a level gets before it counts as unsolved (default 12)\n"
    "  --out FILE     solutions file to write (default the game's own)\n"
    "  --only S-L     solve one level, keeping the others' records\n"
    "  --help, -h     print this and stop\n";

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  int threads = 6;
  int attempts = 12;
  std::string out = ARCADE_SOLUTIONS_FILE;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A value is never an option: "--out --only" is a missing file name.
    const bool hasValue = i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0;
    if (a == "--threads" && hasValue)
      threads = std::atoi(argv[++i]);
    else if (a == "--attempts" && hasValue)
      attempts = std::atoi(argv[++i]);
    else if (a == "--out" && hasValue)
      out = argv[++i];
    else if (a == "--only" && hasValue)
      only = argv[++i];
    else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  threads = std::clamp(threads, 1, 8);

  std::vector<Job> jobs;
  for (int s = 1; s <= game::arcade::PAGE_NUM; ++s)
    for (int l = 1; l <= game::arcade::LEVEL_NUM; ++l)
      if (only.empty() || only == std::to_string(s) + "-" + std::to_string(l)) jobs.push_back({s, l, {}});

  const auto start = std::chrono::steady_clock::now();
  std::atomic<std::size_t> next{0};
  std::mutex printLock;
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; ++k) {
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < jobs.size();) {
        Job& j = jobs[i];
        const auto t0 = std::chrono::steady_clock::now();
        Solver solver;
        const auto& level = game::arcade::levelEntry(j.stage, j.level);
        // Seeded by the layout, so moving a level in the table keeps its search.
        unsigned seed = 2166136261u;
        for (const auto& b : level.balls) seed = (seed ^ static_cast<unsigned>(b.x * 31 + b.y)) * 16777619u;
        if (level.cueBall) seed = (seed ^ static_cast<unsigned>(level.cueBall->x * 31 + level.cueBall->y)) * 16777619u;
        j.strikes = solver.solve(level, attempts, seed);
        j.tried = solver.tried;
        j.solved = !j.strikes.empty();
        if (j.solved) {
          const auto r0 = std::chrono::steady_clock::now();
          const auto model = game::table::makeTableModel(game::table::TableKind::Classic, solver.g);
          game::table::TableModel& t = *model;
          j.cuesLeft = game::arcade::replayLevel(t, level, j.strikes).remainingCue;
          j.replayMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - r0).count();
        }
        j.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::lock_guard lock(printLock);
        std::printf(
            "level %d-%-2d balls %2zu  %s strikes %2zu  cues used %d  shots tried %6ld  %.1f s  replay %.0f ms\n",
            j.stage, j.level, level.balls.size(), j.solved ? "solved  " : "UNSOLVED", j.strikes.size(),
            j.solved ? game::arcade::kCueAllowance - j.cuesLeft : 0, j.tried, j.seconds, j.replayMs);
        std::fflush(stdout);
      }
    });
  }
  for (auto& t : pool) t.join();
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  int unsolved = 0;
  std::vector<game::arcade::LevelSolution> solutions;
  for (const Job& j : jobs) {
    if (!j.solved) {
      ++unsolved;
      continue;
    }
    solutions.push_back({j.stage, j.level, j.strikes, j.tried});
  }
  // A partial run (--only) keeps the other levels' records.
  if (!only.empty()) {
    try {
      for (auto& old : game::arcade::loadSolutions(out)) {
        bool replaced = false;
        for (const auto& n : solutions) replaced |= n.stage == old.stage && n.level == old.level;
        if (!replaced) solutions.push_back(old);
      }
    } catch (const std::exception&) {}
    std::sort(solutions.begin(), solutions.end(),
              [](const auto& a, const auto& b) { return a.stage != b.stage ? a.stage < b.stage : a.level < b.level; });
  }
  game::arcade::saveSolutions(out, solutions);
  std::printf("%zu levels, %d unsolved, %d threads, total %.1f s; written to %s\n", jobs.size(), unsolved, threads,
              total, out.c_str());
  return unsolved == 0 ? 0 : 1;
}
