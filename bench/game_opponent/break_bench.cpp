// How the Hard level's break ends: over seeded racks on each table and game,
// the chosen break is played again under many draws of the level's own hand
// (its σ of direction and power), and the shares that keep the table, pot
// nothing or foul are printed, with the think time of the choice.
//
//   game_opponent_break_bench [racks 60] [hands 24]
//
// One JSON line per table and game. The hand's draws are seeded, so the
// shares repeat; the times vary with the machine's load.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "game/modes/opponent/classic_simulator.h"
#include "game/modes/opponent/model_simulator.h"
#include "game/modes/opponent/opponent.h"
#include "game/table/sim/pro/make_table_model.h"

namespace {

double rank(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::puts(
        "usage: game_opponent_break_bench [RACKS 60] [HANDS 24]\n"
        "How Hard's chosen break ends under its own hand, per table and game.");
    return 0;
  }
  const int racks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const int hands = argc > 2 ? std::max(1, std::atoi(argv[2])) : 24;
  const game::table::TableGeometry g = game::table::makeTableGeometry(480, 320);
  using game::table::TableKind;
  for (const TableKind kind : {TableKind::Pro, TableKind::Classic}) {
    for (const bool nine : {false, true}) {
      game::table::TableSetup setup = nine ? game::table::TableSetup::nineBall() : game::table::TableSetup::eightBall();
      std::unique_ptr<game::opponent::ShotSimulator> sim;
      if (kind == TableKind::Classic)
        sim = std::make_unique<game::opponent::ClassicSimulator>(g, setup);
      else
        sim = std::make_unique<game::opponent::ModelSimulator>(kind, g, setup);
      const game::opponent::LevelParams p = game::opponent::paramsFor(game::opponent::Level::Hard, kind);
      game::opponent::RulesView view;
      view.game = nine ? game::opponent::Game::NineBall : game::opponent::Game::EightBall;
      std::mt19937 gen(5);
      std::normal_distribution<double> normal(0, 1);
      long kept = 0, dry = 0, fouls = 0, plays = 0;
      std::vector<double> ms;
      double sims = 0, steps = 0;
      for (int i = 0; i < racks; ++i) {
        const auto seed = static_cast<std::uint32_t>(1000 + i);
        auto t = game::table::makeTableModel(kind, g, {.sinkOnPocket = false});
        setup.rackSeed = seed;
        t->setUp(setup);
        const game::opponent::Layout rack = game::opponent::layoutOf(*t);
        game::rules::SeededRandom random(seed);
        game::opponent::Opponent bot(p, *sim, random);
        const auto t0 = std::chrono::steady_clock::now();
        const game::opponent::Decision d = bot.chooseBreak(rack, view);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        sims += d.simulations;
        steps += static_cast<double>(d.steps);
        for (int h = 0; h < hands; ++h) {
          game::opponent::Strike s = d.intended;
          s.direction += p.aimErrorDeg * std::clamp(normal(gen), -3.0, 3.0);
          s.power *= 1 + p.powerError * std::clamp(normal(gen), -3.0, 3.0);
          const game::opponent::Outcome o = sim->simulate(rack, s, game::opponent::Until::AtRest);
          const game::opponent::Verdict v = game::opponent::judge(view, rack, o);
          ++plays;
          if (v.foul || v.loses)
            ++fouls;
          else if (v.keepsTurn || v.wins)
            ++kept;
          else
            ++dry;
        }
      }
      std::printf(
          "{\"table\":\"%s\",\"game\":\"%s\",\"racks\":%d,\"handsPerRack\":%d,\"keptShare\":%.3f,\"dryShare\":%.3f,"
          "\"foulShare\":%.3f,\"thinkMsMedian\":%.1f,\"thinkMsP95\":%.1f,\"simulationsPerBreak\":%.0f,\"stepsPerBreak\":%.0f}\n",
          kind == TableKind::Pro ? "pro" : "classic", nine ? "nine" : "eight", racks, hands,
          static_cast<double>(kept) / plays, static_cast<double>(dry) / plays, static_cast<double>(fouls) / plays,
          rank(ms, 0.5), rank(ms, 0.95), sims / racks, steps / racks);
      std::fflush(stdout);
    }
  }
  return 0;
}
