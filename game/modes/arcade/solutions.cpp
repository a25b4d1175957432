/*
 * Plays recorded strikes through the real table model and arcade rules without drawing, and reads
 * and writes the recordings as JSON. replayLevel sets up the table and hands each strike to
 * playShot, which steps the table, feeds its events to the rules and returns once the shot has
 * settled, the level has ended or the frame limit is reached. The table and the rules carry their
 * state from one strike to the next, so strikes must be played in their recorded order.
 */
#include "game/modes/arcade/solutions.h"

#include <fstream>
#include <sstream>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace game::arcade {

// Strikes depend on the table they were made for, so the geometry comes from fixed screen
// constants and not from the running display.
game::table::TableGeometry solutionGeometry() {
  return game::table::makeTableGeometry(kSolutionScreenW, kSolutionScreenH);
}

namespace {
// A whole number of the file as T. Converting a number outside T is
// undefined behaviour, so such a file is refused like any other bad one.
template <class T>
T wholeNumber(const nlohmann::json& v) {
  const double d = v.get<double>();  // throws for a value that is no number
  using L = std::numeric_limits<T>;
  // max() + 1 is a power of two, exact as a double.
  if (!(d >= static_cast<double>(L::min()) && d < static_cast<double>(L::max() / 2 + 1) * 2.0))
    throw std::runtime_error("number out of range: " + v.dump());
  return v.get<T>();
}

// While the table has no cue ball to report, its starting spot stands in.
game::table::Point cueBallAt(const game::table::TableModel& t) {
  const auto cue = t.ball(game::table::kCueBall);
  return cue ? cue->position : t.geometry().cueStart;
}
}  // namespace

ShotResult playShot(game::table::TableModel& t, ArcadeLevel& rules, const Strike& s) {
  ShotResult r;
  const int pottedBefore = rules.potted();
  // A strike the table refuses is not counted by the rules, so it does not lower the accuracy.
  if (!t.strikeFromSlider({.cueAngle = s.angle, .power = s.power, .offsetX = s.xOffset}).struck) return r;
  rules.strike();
  bool atRest = false;
  // The frame limit keeps a shot that never comes to rest from looping forever. The outcome is
  // checked too, because a win or loss can come while balls are still rolling.
  for (int f = 0; f < kMaxShotFrames && !atRest && rules.outcome() == Outcome::Playing; ++f) {
    t.step();
    for (const auto& e : t.events()) {
      if (e.kind == game::table::TableEventKind::CueBallPocketed && e.first) r.scratched = true;
      if (e.kind == game::table::TableEventKind::AtRest) atRest = true;
      rules.onEvent(e, t.nowMs(), cueBallAt(t));
    }
    rules.advance(t.nowMs());
  }
  r.settled = atRest || rules.outcome() != Outcome::Playing;
  r.potted = rules.potted() - pottedBefore;
  // Stands in for the player after a scratch: the ball in hand is confirmed at once, without being
  // moved, so that the next strike can follow. A level that has ended needs no respot.
  if (r.scratched && rules.outcome() == Outcome::Playing) {
    t.respotCueBall();
    t.startBallInHand();
    t.confirmPlacement();
  }
  return r;
}

ReplayResult replayLevel(game::table::TableModel& t, const Level& level, const std::vector<Strike>& strikes) {
  t.setUp(game::table::TableSetup::arcade(level));
  ArcadeLevel rules(static_cast<int>(level.balls.size()));
  ReplayResult r;
  for (const Strike& s : strikes) {
    if (rules.outcome() != Outcome::Playing) break;
    const ShotResult shot = playShot(t, rules, s);
    ++r.strikesPlayed;
    // Later strikes were recorded from a table at rest, so they mean nothing once a shot fails to
    // settle. The failed strike is still counted in strikesPlayed.
    if (!shot.settled) break;
  }
  r.outcome = rules.outcome();
  r.remainingCue = rules.getRemainingCue();
  r.score = rules.score();
  r.accuracy = rules.accuracyText();
  return r;
}

std::vector<LevelSolution> loadSolutions(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::stringstream text;
  text << in.rdbuf();
  return parseSolutions(text.str());
}

std::vector<LevelSolution> parseSolutions(std::string_view text) {
  const auto j = nlohmann::json::parse(text);
  std::vector<LevelSolution> out;
  for (const auto& l : j.at("levels")) {
    LevelSolution s;
    s.stage = wholeNumber<int>(l.at("stage"));
    s.level = wholeNumber<int>(l.at("level"));
    // The one optional key, 0 when absent; a level without a stage, level or strikes makes at()
    // throw.
    s.shotsTried = l.contains("shotsTried") ? wholeNumber<long>(l.at("shotsTried")) : 0L;
    for (const auto& k : l.at("strikes"))
      s.strikes.push_back({k.at(0).get<double>(), k.at(1).get<double>(), k.at(2).get<double>()});
    out.push_back(std::move(s));
  }
  return out;
}

std::string solutionsText(const std::vector<LevelSolution>& solutions) {
  nlohmann::json j;
  // Written for reference only: parseSolutions does not read it back.
  j["screen"] = {kSolutionScreenW, kSolutionScreenH};
  j["levels"] = nlohmann::json::array();
  for (const auto& s : solutions) {
    nlohmann::json l;
    l["stage"] = s.stage;
    l["level"] = s.level;
    l["shotsTried"] = s.shotsTried;
    l["strikes"] = nlohmann::json::array();
    for (const auto& k : s.strikes) l["strikes"].push_back({k.angle, k.power, k.xOffset});
    j["levels"].push_back(std::move(l));
  }
  return j.dump(1) + "\n";
}

void saveSolutions(const std::filesystem::path& file, const std::vector<LevelSolution>& solutions) {
  const std::string text = solutionsText(solutions);
  const auto tmp = file.string() + ".tmp";
  {
    // The inner block closes the stream, and so flushes it, before the rename puts the new file in
    // place of the old one.
    std::ofstream out(tmp);
    if (!out) throw std::runtime_error("cannot write " + tmp);
    out << text;
  }
  std::filesystem::rename(tmp, file);
}

}  // namespace game::arcade
