#pragma once
// The Pro table's standard racks, on the foot spot a quarter of the playing
// length from the foot cushion, apex towards the cue ball:
// eight-ball: the 8 in the centre, a solid and a stripe in the back corners,
// the other twelve shuffled by the frame's seed; nine-ball: the 1 at the
// apex, the 9 in the centre, the others shuffled, in a diamond.

#include <cstdint>
#include <vector>

#include "game/table/sim/pro/layout.h"
#include "game/table/sim/rack.h"

namespace game::table::pro {

// Between neighbouring balls of a rack: they stand apart by this much, so
// the break's contacts come one after another, and each ball sits up to
// kRackJitter off its place on either axis, by the seed: no rack is a
// perfect lattice, and a perfect one breaks like a Newton's cradle.
inline constexpr double kRackGap = 2e-4;     // m
inline constexpr double kRackJitter = 4e-5;  // m, less than kRackGap / (2 √2)

std::vector<BallSpot> proEightBallRack(const ProLayout& layout, std::uint64_t seed);
std::vector<BallSpot> proNineBallRack(const ProLayout& layout, std::uint64_t seed);

// A small, fixed generator (splitmix64), the same on every platform.
class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // 0 … n−1.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t state_;
};

}  // namespace game::table::pro
