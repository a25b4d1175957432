/*
 * Turns a finished level's score, cues and accuracy text into stars, and passes best ratings and
 * won levels on to the saved record's progression functions.
 */
#include "game/modes/arcade/rating.h"

#include <cmath>
#include <cstdlib>

#include "game/modes/arcade/level_data.h"

namespace game::arcade {

namespace {
double readAccuracy(const std::string& accuracy) { return std::strtod(accuracy.c_str(), nullptr); }
}  // namespace

Rating rateLevel(int score, int remainingCue, const std::string& accuracy, int balls) {
  Rating r;
  r.base = balls * 100;
  const double a = readAccuracy(accuracy) * kAccuracyUnit;
  // With 5 balls, score 500, 3 cues and "0.57", the total is 500 + 300 + 56 = 856; that is 356
  // above the base of 500, past one band of 200 but short of 400, so two stars.
  r.total = score + remainingCue * kCueUnit + static_cast<int>(std::floor(a));
  r.d = r.total - r.base;
  r.stars = r.d >= 2 * kStarStep ? 3 : r.d >= kStarStep ? 2 : 1;
  return r;
}

int accuracyPercent(const std::string& accuracy) {
  return static_cast<int>(std::lround(readAccuracy(accuracy) * kAccuracyUnit));
}

int continueLevel(int level) { return level < LEVEL_NUM ? level + 1 : level; }

game::RecordChange storeBestRating(game::SavedData& record, int stage, int level, int stars,
                                   game::SavedDataStore& store) {
  return game::recordStars(record, stage, level, stars, store);
}

game::RecordChange storeLevelWon(game::SavedData& record, int stage, int level, game::SavedDataStore& store) {
  return game::completeArcadeLevel(record, stage, level, store);
}

}  // namespace game::arcade
