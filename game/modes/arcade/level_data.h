#pragma once
// The arcade's level table: four stages of fifteen levels, each a list of
// ball spots (whole content units from the table's centre, not scaled) and
// optionally the cue ball's own spot.

#include <string>
#include <vector>

#include "game/table/sim/geometry.h"
#include "game/table/sim/rack.h"

namespace game::arcade {

inline constexpr int PAGE_NUM = 4;    // stages
inline constexpr int LEVEL_NUM = 15;  // levels per stage

inline constexpr const char* kMalformedLevelText = "The number of balls must be equal or greater than 0!";

using Level = game::table::LevelLayout;
using Stage = std::vector<Level>;

// `levelData`: indexed [stage − 1][level − 1]; loaded once, never changed.
const std::vector<Stage>& levelData();

// The entry of stage 1–4, level 1–15. An entry that is not there (an index
// outside the table) is a programming error: std::logic_error with
// kMalformedLevelText.
const Level& levelEntry(int stage, int level);

// What is wrong with a level on a table of this geometry, one line per fault
// (empty: the level is sound): a ball outside the cushions, overlapping
// another ball, a pocket or the cue ball's start.
std::vector<std::string> levelProblems(const Level& level, const game::table::TableGeometry& g);

}  // namespace game::arcade
