#pragma once
// The search opponent: Normal and Hard levels that look for the shot a pool
// player would take. Each candidate (object ball and pocket by the ghost
// ball, a combination, a kick off a cushion, or a safety) is played on the
// frame's own table model through ShotSimulator, judged by the rules
// (referee.h) and scored by what it leaves: the shooter's next shots when it
// keeps the table, the opponent's best shot when it does not, a heavy price
// for a foul and the frame for the black or the nine out of turn.
//
//   game::opponent::ClassicSimulator sim(geometry, game::table::TableSetup::eightBall());
//   game::opponent::Opponent bot(game::opponent::Level::Hard, sim, frameRandom);
//   game::opponent::Decision d = bot.chooseShot(layout, view);
//   game::opponent::strikeClassic(table, d.strike);
//
// Easy is the game's own bot (game/modes/rules/bot.h) and does not come here.
//
// Every choice that is random (the human-like error of the stroke) comes
// from the Random passed in, drawn the same number of times for every
// decision, so a replayed frame replays the same. The work of a decision is
// counted in simulation steps alone, which keeps it deterministic.

#include <string>
#include <vector>

#include "game/modes/opponent/referee.h"
#include "game/modes/opponent/simulation.h"
#include "game/modes/rules/random.h"

namespace game::opponent {

enum class Level { Easy, Normal, Hard };

// "easy", "normal", "hard".
const char* levelName(Level l);
// The level named so; false for an unknown name.
bool parseLevel(const std::string& name, Level& out);

struct LevelParams {
  double aimErrorDeg = 0;         // σ of the stroke's direction error
  double powerError = 0;          // σ of the stroke's power, as a fraction of it
  int potCandidates = 0;          // geometric pot candidates that get simulated
  std::vector<double> arrivals;   // speeds (units a second) the pot is played to reach the pocket with
  std::vector<double> mouthAims;  // points across the pocket's mouth aimed at, in pocket radii
  std::vector<double> sides;      // side spins tried on the likeliest pot candidates
  std::vector<double> follows;    // and follow (+) or draw (−), on a model that plays them
  int spinCandidates = 0;         // how many of them
  int fanBalls = 0;               // balls in sight that get a fan of strokes across them
  int fanOffsets = 0;             // strokes across each of them
  std::vector<double> fanPowers;  // and their strengths
  struct Hand {
    double aimDeg = 0;  // off the line
    double power = 0;   // off the strength, as a fraction of it
    double weight = 0;  // its share of the score (the stroke as chosen keeps the rest)
  };
  int robustCandidates = 0;       // the best so many are tried again as the hand may play them
  std::vector<Hand> robustHands;  // how
  double robustShare = 0;         // the share of the step budget kept for that
  double simplicity = 0;          // weight against hard shots (cut, distance, combinations)
  double endgameWeight = 0;       // how much more leaves, hand-overs and fouls weigh near the deciding ball
  bool combinations = false;
  bool banks = false;            // the object ball off a cushion
  bool kicks = false;            // search off-cushion first contacts when no ball is in sight
  bool searchBreak = false;      // simulate break strokes instead of the standard one
  // The break searched: strokes screened with a few hands each, the best
  // few played again with more, under a step budget of its own.
  int breakCandidates = 0;
  int breakScreenHands = 0;
  int breakFinalists = 0;
  int breakFinalHands = 0;
  long breakStepBudget = 0;
  bool searchPlacement = false;  // simulate shots from the places for the ball in hand
  long stepBudget = 0;           // simulation steps a decision may spend
  double wallLimitMs = 0;        // optional guard: stop after this long (0, every level: none; replays then vary)
};

// The level on a table model: the classic table's steps cost several of the
// Pro table's, so its break screens fewer strokes.
LevelParams paramsFor(Level l, game::table::TableKind table = game::table::TableKind::Classic);

struct Decision {
  Strike strike;     // what to play, with the human-like error
  Strike intended;   // the stroke the search chose
  std::string kind;  // "pot", "combination", "bank", "safety", "kick", "break", "fallback"
  int ball = 0;      // the ball aimed at (0 when none)
  int pocket = 0;    // the pocket meant (0 for a safety)
  double value = 0;  // the search's score of the choice
  int simulations = 0;
  long steps = 0;            // simulation steps spent
  bool outOfBudget = false;  // the search stopped early and played the best found so far
  bool outOfTime = false;    // ... because the wall-clock guard ran out (replays may then differ)
};

class Opponent {
 public:
  // `sim` and `random` must outlive the opponent. Level::Easy is refused.
  Opponent(Level level, ShotSimulator& sim, game::rules::Random& random,
           game::table::TableKind table = game::table::TableKind::Classic);
  Opponent(const LevelParams& params, ShotSimulator& sim, game::rules::Random& random);

  // The stroke for the side to play from `layout`. Always a stroke, even
  // when no legal shot exists; never NaN, never out of range.
  Decision chooseShot(const Layout& layout, const RulesView& view);
  // The break from the frame's rack (the cue ball at its start spot).
  Decision chooseBreak(const Layout& layout, const RulesView& view);
  // Ball in hand: where to put the cue ball (layout.cue is ignored). The
  // spot lies in the placement area clear of every ball.
  Vec choosePlacement(const Layout& layout, const RulesView& view);

  const LevelParams& params() const { return params_; }

 private:
  struct Search;
  double gaussian();
  Decision finish(Decision d);

  LevelParams params_;
  ShotSimulator& sim_;
  game::rules::Random& random_;
};

// The chance the geometry gives a cut of `cue` onto `ball` into `pocket`
// for a player aiming with an error of `aimErrorDeg` (0 when the pocket is
// not beyond the ball); the search's quick filter and its measure of a leave.
double potChance(const TableShape& shape, Vec cue, Vec ball, int pocket, double aimErrorDeg);
// The same for any line: the cue ball `toGhost` from the contact, the cut's
// cosine, the object ball's `travel` to a target `width` either side of its line.
double lineChance(double toGhost, double cosCut, double travel, double width, double radius, double aimErrorDeg);

// Whether the straight path of a ball's centre from `from` to `to` passes
// clear of every ball of `layout` other than those numbered `ignore1` and
// `ignore2` (the cue ball counts unless `ignoreCue`).
bool pathClear(const Layout& layout, Vec from, Vec to, double radius, int ignore1, int ignore2, bool ignoreCue);

}  // namespace game::opponent
