// Headless table frames per second: a full-power break on the eight-ball rack,
// then one step and one aim path ray per frame, as a scene's frame does.
//
//   game_table_sim_bench [breaks]      (default 40)

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "game/table/sim/table.h"

namespace {

struct Run {
  double seconds = 0;
  long frames = 0;
  long ballFrames = 0;  // moving balls summed over the frames
  long hits = 0;        // aim paths that met something
};

void frameOf(game::table::Table& t, Run& r, double cueAngle) {
  t.step();
  t.events();
  const auto path = t.aimPath(cueAngle);
  r.hits += path.hit ? 1 : 0;  // keeps the query from being optimised away
  for (const auto& b : t.balls())
    if (b.awake) ++r.ballFrames;
  ++r.frames;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(
          "usage: game_table_sim_bench [BREAKS]\nHeadless table frames a second over BREAKS full-power breaks (default "
          "40).\n",
          stdout);
      return 0;
    }
  const int breaks = argc > 1 ? std::atoi(argv[1]) : 40;
  game::table::Table t(game::table::makeTableGeometry(568, 320));
  using Clock = std::chrono::steady_clock;

  // The first 90 frames after the break: all sixteen balls on the move.
  Run early, whole;
  for (int i = 0; i < breaks; ++i) {
    t.setUp(game::table::TableSetup::eightBall());
    t.strike(0.05 * (i % 20) - 0.5, 1, 0);
    const auto a = Clock::now();
    for (int f = 0; f < 90; ++f) frameOf(t, early, 180);
    const auto b = Clock::now();
    while (!t.shotOver() && whole.frames < 1000000) frameOf(t, whole, 180);
    const auto c = Clock::now();
    early.seconds += std::chrono::duration<double>(b - a).count();
    whole.seconds += std::chrono::duration<double>(c - b).count();
  }
  const long allFrames = early.frames + whole.frames;
  const double allSeconds = early.seconds + whole.seconds;
  std::printf("breaks: %d\n", breaks);
  std::printf("first 90 frames after the break: %.0f frames/s (%.1f balls awake on average)\n",
              early.frames / early.seconds, static_cast<double>(early.ballFrames) / early.frames);
  std::printf("rest of the shot until the rest watch: %.0f frames/s (%.1f balls awake on average)\n",
              whole.frames / whole.seconds, static_cast<double>(whole.ballFrames) / whole.frames);
  std::printf("whole shot: %.0f frames/s over %ld frames\n", allFrames / allSeconds, allFrames);
  return 0;
}
