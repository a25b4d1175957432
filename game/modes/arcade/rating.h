#pragma once
// The level complete rating: the score plus the cues left and the accuracy,
// measured against the score of the balls alone, gives one to three stars.

#include <string>

#include "game/shell/progression.h"
#include "game/shell/saved_data.h"

namespace game::arcade {

inline constexpr int kAccuracyUnit = 100;
inline constexpr int kCueUnit = 100;
// floor((100 × 5 + 100) / 3): the width of one star's band.
inline constexpr int kStarStep = (kCueUnit * 5 + kAccuracyUnit) / 3;

struct Rating {
  int base = 0;   // balls × 100
  int total = 0;  // score + cues × 100 + floor(accuracy × 100)
  int d = 0;      // total − base
  int stars = 1;
};

// accuracy is the text the level passed on ("%5.2f"), read back as a double;
// the product with 100 is taken in double precision, so "0.57" adds 56.
// A total exactly one or two bands above the base takes the higher rating.
Rating rateLevel(int score, int remainingCue, const std::string& accuracy, int balls);

// The accuracy line's figure: the text × 100, rounded ("0.57" → 57).
int accuracyPercent(const std::string& accuracy);

// The level "continue" goes to: the next one, level 15 stays 15.
int continueLevel(int level);

// Keeps the best rating of the level: writes and saves only when `stars`
// beats what is stored.
game::RecordChange storeBestRating(game::SavedData& record, int stage, int level, int stars,
                                   game::SavedDataStore& store);

// A won level unlocks the next one (15 stays 15); saves only on a change.
game::RecordChange storeLevelWon(game::SavedData& record, int stage, int level, game::SavedDataStore& store);

}  // namespace game::arcade
