// Replays every recorded arcade solution through the table simulation and
// the level's rules, as the solver and the tests do, and prints the wall
// time of each replay (best of a few runs) with the slowest and the mean.
//
//   game_arcade_replay_bench [runs]   (default 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "game/table/sim/table.h"
#include "game/modes/arcade/solutions.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(
          "usage: game_arcade_replay_bench [RUNS]\nWall time of every recorded arcade solution's replay, best of RUNS "
          "(default 3).\n",
          stdout);
      return 0;
    }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const auto solutions = game::arcade::loadSolutions(ARCADE_SOLUTIONS_FILE);
  game::table::Table t(game::arcade::solutionGeometry());
  double slowest = 0, sum = 0;
  int slowStage = 0, slowLevel = 0, lost = 0;
  for (const auto& sol : solutions) {
    const auto& level = game::arcade::levelEntry(sol.stage, sol.level);
    double best = 1e300;
    game::arcade::ReplayResult r;
    for (int i = 0; i < runs; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      r = game::arcade::replayLevel(t, level, sol.strikes);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      best = std::min(best, ms);
    }
    if (r.outcome != game::arcade::Outcome::Won) ++lost;
    std::printf("%d-%-2d  %zu strikes  %8.2f ms  %s\n", sol.stage, sol.level, sol.strikes.size(), best,
                r.outcome == game::arcade::Outcome::Won ? "won" : "NOT WON");
    sum += best;
    if (best > slowest) {
      slowest = best;
      slowStage = sol.stage;
      slowLevel = sol.level;
    }
  }
  const double n = solutions.empty() ? 1 : static_cast<double>(solutions.size());
  std::printf("levels %zu  mean %.2f ms  slowest %.2f ms (%d-%d)  not won %d\n", solutions.size(), sum / n, slowest,
              slowStage, slowLevel, lost);
  return lost == 0 ? 0 : 1;
}
