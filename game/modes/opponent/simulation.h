#pragma once
// The seam between the search opponent and a table model: "given this layout
// and this strike, what happened". The search knows nothing else about the
// physics, so another model plugs in by implementing ShotSimulator.
//
// Coordinates are content units, origin top left, y down; angles are degrees
// clockwise from +x, as everywhere on the table.

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "game/table/sim/table_model.h"

namespace game::opponent {

struct Vec {
  double x = 0;
  double y = 0;
  friend Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
  friend bool operator==(const Vec&, const Vec&) = default;
};

inline double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
inline double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
inline double length(Vec a) { return std::sqrt(dot(a, a)); }
inline double distance(Vec a, Vec b) { return length(a - b); }
// Unit vector of `a`; (1, 0) for a zero vector, so no NaN leaks out.
inline Vec unit(Vec a) {
  const double l = length(a);
  return l > 0 ? Vec{a.x / l, a.y / l} : Vec{1, 0};
}
inline double angleOf(Vec a) { return std::atan2(a.y, a.x) * 180.0 / 3.14159265358979323846; }
inline Vec fromAngle(double deg) {
  const double r = deg * 3.14159265358979323846 / 180.0;
  return {std::cos(r), std::sin(r)};
}
// a − b folded into (−180, 180].
double angleDiff(double a, double b);

struct BallAt {
  int number = 0;  // 1–15
  Vec pos;
};

// The balls still in play; the cue ball apart.
struct Layout {
  Vec cue;
  std::vector<BallAt> balls;

  const BallAt* find(int number) const;
};

// One stroke. The models read what they can: the classic table has no draw
// or follow and turns side spin into a couple on the cue ball.
struct Strike {
  double direction = 0;  // degrees: where the cue ball is sent
  double power = 0.5;    // fraction of a full stroke, in (0, 1]
  double side = 0;       // −1 … 1: the tip's offset across the ball, right of the line positive
  double follow = 0;     // −1 … 1: above (follow) or below (draw) the centre

  friend bool operator==(const Strike&, const Strike&) = default;
};

// Clamps every field into its range and replaces anything not finite, so no
// model is ever struck with NaN or an out-of-range value.
Strike sanitized(Strike s);

// What the search needs to know of the table's shape.
struct TableShape {
  std::array<Vec, 6> pockets{};  // centres, pocket 1 at [0]
  double ballRadius = 0;
  double pocketRadius = 0;  // an object ball whose centre comes within ballRadius + pocketRadius falls
  // The rectangle a ball's centre stays within (the cushions' faces moved in by a radius).
  double left = 0, right = 0, top = 0, bottom = 0;
  // Where the cue ball may be put in hand (inclusive), and its start spot.
  double placeLeft = 0, placeRight = 0, placeTop = 0, placeBottom = 0;
  Vec cueStart;
  Vec centre;
  // How the balls run: the cue ball's speed off a full stroke (units a
  // second), the speed the cloth takes per unit travelled, and the share
  // of its speed a ball hands on in a full hit.
  double fullStrokeSpeed = 0;
  double slowingPerUnit = 0;
  double fullHitShare = 0;
  double cushionBounce = 0;  // the share of its speed across a cushion a ball keeps
  bool playsFollow = false;  // the model reads Strike::follow (draw and follow)

  // Side pockets (the middle of a long cushion) take a ball only from the front.
  bool isSidePocket(int pocket) const { return pocket == 3 || pocket == 4; }
};

// What happened in one simulated shot.
struct Outcome {
  int firstHit = 0;              // the first object ball the cue ball touched, 0 none
  double firstHitDeparture = 0;  // degrees: the direction that ball left in
  bool firstHitKnown = false;    // firstHitDeparture is measured
  std::vector<int> potted;       // object balls in the order they fell
  bool cuePocketed = false;
  Layout after;               // where the balls stopped (the potted ones left out)
  int steps = 0;              // model steps spent (the search's budget unit)
  bool stoppedEarly = false;  // `stop` ended it before the table was at rest
};

// Adds a table event to a simulated shot's outcome: the first hit and the
// direction that ball left in, the pots in order, the cue ball down. True when
// the outcome changed.
bool recordShotEvent(Outcome& out, const game::table::TableEvent& e, const game::table::TableModel& t);

enum class Until {
  FirstContact,  // stop once the first contact (or the cue ball's fall) is known
  AtRest,        // run until the balls have (all but) stopped
};

class ShotSimulator {
 public:
  virtual ~ShotSimulator() = default;
  virtual const TableShape& shape() const = 0;
  // Plays `strike` from `layout`. `stop`, when given, is asked after every
  // step that changed the outcome; true ends the shot there (its result is
  // already decided). Never moves a ball the layout does not hold.
  virtual Outcome simulate(const Layout& layout, const Strike& strike, Until until,
                           const std::function<bool(const Outcome&)>& stop = {}) = 0;
};

}  // namespace game::opponent
