/*
 * Computes starting positions from the table geometry: the two standard racks scale fixed grid
 * offsets, while level layouts add unscaled offsets to the centre.
 */
#include "game/table/sim/rack.h"

#include <cstdlib>

namespace game::table {

const char* ballTypeName(int index) {
  if (index == 8) return "eightBall";
  if (index >= 1 && index <= 7) return "solid";
  // Every number outside 1 to 8 lands here, 0 included.
  return "stripe";
}

std::vector<BallSpot> eightBallRack(const TableGeometry& g) {
  const double s = g.tableScale;
  std::vector<BallSpot> out;
  int n = 0;
  for (int i = 1; i <= 5; ++i) {
    // The 17 per column is half the 34 between neighbours, so columns nest: column 1 spans 323 to
    // 459, and ball 15 sits alone at 391, its middle.
    for (int j = 1; j <= 6 - i; ++j) {
      ++n;
      out.push_back({n, {g.W / 2 - (g.lastBallX - 29 * i) * s, (272 + 34 * j + 17 * i) * s}, ballTypeName(n)});
    }
  }
  return out;
}

std::vector<BallSpot> nineBallRack(const TableGeometry& g) {
  const double s = g.tableScale;
  std::vector<BallSpot> out;
  int n = 0;
  for (int i = 1; i <= 5; ++i) {
    // Shift runs 2, 1, 0, 1, 2, so the middle column holds balls 4 to 6.
    const int shift = std::abs(3 - i);
    for (int j = 1; j <= 3 - shift; ++j) {
      ++n;
      out.push_back({n, {g.W / 2 - (g.lastBallX - 27 * i) * s, (313 + 34 * j + 15 * shift) * s}, ballTypeName(n)});
    }
  }
  return out;
}

std::vector<BallSpot> levelRack(const TableGeometry& g, const LevelLayout& level) {
  std::vector<BallSpot> out;
  int n = 0;
  for (const LevelSpot& spot : level.balls) {
    ++n;
    out.push_back({n, {g.centre.x + spot.x, g.centre.y + spot.y}, "ball"});
  }
  return out;
}

Point levelCueStart(const TableGeometry& g, const LevelLayout& level) {
  // The fallback is already a full position, so no centre is added.
  if (!level.cueBall) return g.cueStart;
  return {g.centre.x + level.cueBall->x, g.centre.y + level.cueBall->y};
}

}  // namespace game::table
