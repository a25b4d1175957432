#pragma once
// Where the balls of a frame start: the eight-ball triangle, the nine-ball
// diamond and the arcade's fixed level spots. Pure functions of the layout.

#include <optional>
#include <string>
#include <vector>

#include "game/table/sim/geometry.h"

namespace game::table {

// The `name` of an object ball by number: "solid" (1–7), "eightBall" (8),
// "stripe" (9–15). Level balls are named "ball" instead.
const char* ballTypeName(int index);

struct BallSpot {
  int index = 0;     // ball number, 1-based, in creation order
  Point position;    // content units
  std::string name;  // "solid", "eightBall", "stripe" or "ball"
};

// Fifteen balls in five columns narrowing towards the cue ball: ball j of
// column i at x = _W/2 − (lastBallX − 29 i) s, y = (272 + 34 j + 17 i) s.
std::vector<BallSpot> eightBallRack(const TableGeometry& g);
// Nine balls in columns of 1, 2, 3, 2, 1: x = _W/2 − (lastBallX − 27 i) s,
// y = (313 + 34 j + 15 |3 − i|) s.
std::vector<BallSpot> nineBallRack(const TableGeometry& g);

// One arcade spot: whole content units from the screen centre, not scaled.
struct LevelSpot {
  int x = 0;
  int y = 0;
};

struct LevelLayout {
  std::vector<LevelSpot> balls;
  std::optional<LevelSpot> cueBall;  // offset from the centre; none: the start spot
};

// The level's balls at centre + spot, numbered by their place in the list and
// named "ball".
std::vector<BallSpot> levelRack(const TableGeometry& g, const LevelLayout& level);
// The cue ball's start for the level.
Point levelCueStart(const TableGeometry& g, const LevelLayout& level);

}  // namespace game::table
