/*
 * Turns pots and shots into the overlay's percentage: 7 pots in 10 shots read 80.00 after a win,
 * 70.00 after a loss.
 */
#include "game/modes/rules/accuracy.h"

#include <algorithm>
#include <cstdio>

namespace game::rules {

std::string frameAccuracy(bool won, int userPotted, int userShots) {
  const double shots = std::max(1, userShots);
  const double pots = won ? userPotted + 1 : userPotted;
  const double value = std::min(100.0, pots * 100.0 / shots);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5.2f", value);
  return buf;
}

}  // namespace game::rules
