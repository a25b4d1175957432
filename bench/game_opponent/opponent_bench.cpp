// Think time of the search opponent on one core: decisions on seeded
// scattered layouts of eight-ball and nine-ball, each level alone, with the
// wall-clock guard off so the figures show what the step budget costs.
//
//   game_opponent_bench [decisions per level and game]   (default 150)
//
// Prints one JSON line per level and game: median, 95th percentile and
// largest think time in ms, simulations and steps per decision.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <cstdlib>
#include <random>
#include <vector>

#include "game/modes/opponent/classic_simulator.h"
#include "game/modes/opponent/opponent.h"

namespace {

using game::opponent::Vec;

// A frame somewhere in its middle: `count` balls scattered without overlaps.
game::opponent::Layout scatter(const game::opponent::TableShape& s, std::mt19937& gen,
                               const std::vector<int>& numbers) {
  std::uniform_real_distribution<double> x(s.left, s.right), y(s.top, s.bottom);
  game::opponent::Layout l;
  // A spot is clear when its centre is more than a ball's width from the cue ball and each ball
  // placed so far; the extra 1 leaves a small gap, so no two balls start in contact.
  auto clear = [&](Vec p) {
    if (game::opponent::distance(p, l.cue) < 2 * s.ballRadius + 1) return false;
    for (const game::opponent::BallAt& b : l.balls)
      if (game::opponent::distance(p, b.pos) < 2 * s.ballRadius + 1) return false;
    return true;
  };
  // The cue ball goes first because clear measures against it.
  l.cue = {x(gen), y(gen)};
  for (int n : numbers) {
    Vec p;
    // Draws again until a spot is clear, with no limit on tries, so the balls must fit the table
    // with room to spare; the callers below pass at most 15.
    do p = {x(gen), y(gen)};
    while (!clear(p));
    l.balls.push_back({n, p});
  }
  return l;
}

double rank(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::puts("usage: game_opponent_bench [DECISIONS 150]\nThe search opponent's think time per level on one core.");
    return 0;
  }
  // atoi turns text that is not a number into 0, which is raised to 1, so the averages and
  // percentiles below have at least one sample.
  const int decisions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 150;
  const game::table::TableGeometry g = game::table::makeTableGeometry(480, 320);
  for (const bool nine : {false, true}) {
    game::opponent::ClassicSimulator sim(
        g, nine ? game::table::TableSetup::nineBall() : game::table::TableSetup::eightBall());
    for (const game::opponent::Level level : {game::opponent::Level::Normal, game::opponent::Level::Hard}) {
      game::opponent::LevelParams p = game::opponent::paramsFor(level);
      p.wallLimitMs = 0;
      game::rules::SeededRandom random(7);
      game::opponent::Opponent bot(p, sim, random);
      // Seeded afresh for each level and used for nothing but positions, so Normal and Hard face
      // the same layouts within a game.
      std::mt19937 gen(11);
      std::vector<double> ms;
      double sims = 0, steps = 0;
      for (int i = 0; i < decisions; ++i) {
        std::vector<int> numbers;
        game::opponent::RulesView v;
        if (nine) {
          v.game = game::opponent::Game::NineBall;
          // The lowest ball is 1 to 8, so at least two balls are left: 8 gives 8 and 9.
          const int first = 1 + static_cast<int>(gen() % 8);
          for (int n = first; n <= 9; ++n) numbers.push_back(n);
          v.target = first;
          v.anyDown = true;
        } else {
          v.game = game::opponent::Game::EightBall;
          v.group = gen() % 2 ? game::opponent::Group::Solid : game::opponent::Group::Stripe;
          // At most 6 of a group are down, so each side still has a ball to play before the 8.
          v.ownDown = static_cast<int>(gen() % 7);
          v.otherDown = static_cast<int>(gen() % 7);
          // Each group is seven numbers in a row, from 1 or from 9, and the lowest are taken as
          // down: Stripe with ownDown 3 leaves 12 to 15.
          const int own = v.group == game::opponent::Group::Solid ? 1 : 9, other = own == 1 ? 9 : 1;
          for (int n = own + v.ownDown; n < own + 7; ++n) numbers.push_back(n);
          for (int n = other + v.otherDown; n < other + 7; ++n) numbers.push_back(n);
          numbers.push_back(8);
        }
        const game::opponent::Layout l = scatter(sim.shape(), gen, numbers);
        // Only chooseShot lies between the two clock readings; scattering the balls stays outside.
        const auto t0 = std::chrono::steady_clock::now();
        const game::opponent::Decision d = bot.chooseShot(l, v);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        sims += d.simulations;
        steps += static_cast<double>(d.steps);
      }
      std::printf(
          "{\"game\":\"%s\",\"level\":\"%s\",\"decisions\":%d,\"thinkMsMedian\":%.1f,\"thinkMsP95\":%.1f,"
          "\"thinkMsMax\":%.1f,\"simulationsPerDecision\":%.1f,\"stepsPerDecision\":%.0f,\"stepBudget\":%ld}\n",
          nine ? "nine" : "eight", game::opponent::levelName(level), decisions, rank(ms, 0.5), rank(ms, 0.95),
          rank(ms, 1.0), sims / decisions, steps / decisions, p.stepBudget);
    }
  }
  return 0;
}
