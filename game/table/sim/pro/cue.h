#pragma once
// The cue's strike on the Pro table as a velocity and a spin.

#include "game/table/sim/pro/vec.h"

namespace game::table::pro {

// The tip's offset at |offset| = 1, in ball radii: the miscue limit.
inline constexpr double kMiscueLimit = 0.5;

struct CueHit {
  Vec2 velocity;
  Vec3 spin;
  bool miscue = false;  // the offset lay beyond the limit and was pulled back to it
};

// A level stick along the unit vector `direction` gives the ball `speed`;
// the tip at offsetX (right, seen from behind the stick) and offsetY (above
// centre), each −1 … 1 of the miscue limit, adds the spin of that impulse:
// ω = 5 v / (2 R²) (a z + b (z × d)) with a, b the offsets in metres, so a
// tip 0.4 R above centre rolls the ball at once.
CueHit cueHit(Vec2 direction, double speed, double offsetX, double offsetY, double ballRadius);

}  // namespace game::table::pro
