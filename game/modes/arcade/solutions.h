#pragma once
// Recorded winning strikes of the arcade levels, and the replay that plays
// them through the table simulation and the level's rules.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game/modes/arcade/arcade_level.h"
#include "game/modes/arcade/level_data.h"
#include "game/table/sim/table_model.h"

namespace game::arcade {

// The content area the solutions are recorded on (the 3:2 screen).
inline constexpr double kSolutionScreenW = 480;
inline constexpr double kSolutionScreenH = 320;
game::table::TableGeometry solutionGeometry();

// One user strike: cue angle (degrees), slider power, strike point −1 … 1.
struct Strike {
  double angle = 0;
  double power = 0;
  double xOffset = 0;
};

struct LevelSolution {
  int stage = 0;
  int level = 0;
  std::vector<Strike> strikes;
  long shotsTried = 0;  // shots the solver simulated to find it
};

// Cap on the frames of one shot, so a table that never settles ends a replay.
inline constexpr int kMaxShotFrames = 60 * 120;

struct ShotResult {
  int potted = 0;
  bool scratched = false;
  bool settled = false;  // the rest watch ended the shot (or the level ended)
};

// Plays one strike on a table at rest: the strike, then frames until the
// shot ends or the level is decided. A scratch leaves the cue ball respotted
// and confirmed at its start spot, as the player would place it there.
ShotResult playShot(game::table::TableModel& t, ArcadeLevel& rules, const Strike& s);

struct ReplayResult {
  Outcome outcome = Outcome::Playing;
  int remainingCue = 0;
  int strikesPlayed = 0;
  int score = 0;
  std::string accuracy;
};

// Sets the level up on `t` and plays the strikes until the level is decided.
ReplayResult replayLevel(game::table::TableModel& t, const Level& level, const std::vector<Strike>& strikes);

// Throws (std::runtime_error, nlohmann::json::exception) on a file that is
// not a usable solutions file.
std::vector<LevelSolution> loadSolutions(const std::filesystem::path& file);
void saveSolutions(const std::filesystem::path& file, const std::vector<LevelSolution>& solutions);
// The same from and to the file's text.
std::vector<LevelSolution> parseSolutions(std::string_view text);
std::string solutionsText(const std::vector<LevelSolution>& solutions);

}  // namespace game::arcade
