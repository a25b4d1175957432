#pragma once

#include <string>

namespace game::rules {

// The accuracy shown on the win or lose overlay, formatted "%5.2f": a win
// counts the deciding pot, (potted + 1) × 100 / shots; a loss potted × 100 /
// shots; capped at 100. A count of shots below 1 is taken as 1 so the text is
// never "inf" or "nan".
std::string frameAccuracy(bool won, int userPotted, int userShots);

}  // namespace game::rules
