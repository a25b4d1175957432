// The recorded breaks of the determinism test, printed bit for bit: the
// resting position of every ball as hex floats and the table's state hash.
// wasm_check.sh builds this natively and for WebAssembly and compares.

#include <cstdio>
#include <string_view>

#include "game/table/sim/pro/pro_table.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::puts("usage: game_table_pro_recorded\nPrints the recorded breaks' resting positions as hex floats.");
    return 0;
  }
  struct Shot {
    unsigned long long seed;
    double cueAngle, offsetX, offsetY;
  };
  const Shot shots[] = {{7, 0.25, 0, 0}, {3, -1.5, 0.4, -0.6}, {5, 0.7, -0.3, 0.5}};
  for (const Shot& s : shots) {
    game::table::ProTable t(game::table::makeTableGeometry(568, 320));
    game::table::TableSetup setup = game::table::TableSetup::eightBall();
    setup.rackSeed = s.seed;
    t.setUp(setup);
    t.strikeCue({.cueAngle = s.cueAngle, .power = 1, .offsetX = s.offsetX, .offsetY = s.offsetY});
    while (!t.shotOver()) t.step();
    for (const game::table::BallState& b : t.balls())
      std::printf("seed %llu ball %d %a %a %s\n", s.seed, b.index, b.position.x, b.position.y, b.active ? "on" : "off");
    std::printf("seed %llu frames %lld hash %016llx\n", s.seed, static_cast<long long>(t.frame()),
                static_cast<unsigned long long>(t.stateHash()));
  }
  return 0;
}
