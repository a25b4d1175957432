#pragma once
// One interface for the table models: the classic table (table.h, a Box2D
// world) and the Pro table (pro/pro_table.h, an event-based simulation).
// Scenes, rules glue, the bot, the solver and self-play talk to a table
// through this; all positions and speeds are content units and seconds.
//
//   auto t = game::table::makeTableModel(game::table::TableKind::Pro, geometry);  // pro/make_table_model.h
//   t->setUp(game::table::TableSetup::eightBall());
//   t->strikeCue({.cueAngle = 0, .power = 1, .offsetX = 0, .offsetY = 0.5});
//   while (!t->shotOver()) { t->step(); for (auto& e : t->events()) ...; }

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/shell/constants.h"
#include "game/table/sim/events.h"
#include "game/table/sim/geometry.h"
#include "game/table/sim/materials.h"
#include "game/table/sim/placement.h"
#include "game/table/sim/rack.h"
#include "game/table/sim/strike.h"

namespace game::table {

enum class TableKind { Classic, Pro };

const char* tableKindName(TableKind k);  // "classic", "pro"
std::optional<TableKind> tableKindFromName(const std::string& name);

struct Spin {
  double x = 0;
  double y = 0;
  double z = 0;
};

// How a ball moves on the Pro table.
enum class BallMotion { Stationary, Spinning, Sliding, Rolling };

enum class RackKind { EightBall, NineBall, Level, Empty };

// Definition of a frame, with the defaults of the eight-ball table.
struct TableSetup {
  RackKind rack = RackKind::EightBall;
  LevelLayout level;             // RackKind::Level only
  std::vector<BallSpot> spots;   // RackKind::Empty: any balls the caller wants
  std::optional<Point> cueBall;  // overrides the start spot (content units)
  CushionMaterial cushion = CushionMaterial::eightBall();
  BallMaterial ball;
  double strikeArmExtra = kStrikeArmExtra;  // 4 on the arcade table
  // Every pocket contact of the cue ball resets its drift to (1, 1); the
  // arcade table does that at the first contact only.
  bool repeatCuePocket = true;
  // The drift a sinking object ball rolls on with, and the spin a pocketed
  // cue ball gets; the online table uses (5, 5) and none.
  Point sinkDrift{1, 1};
  double cuePocketSpin = 1;
  // The Pro table shuffles the eight-ball and nine-ball racks by this seed
  // (the classic racks are fixed).
  std::uint64_t rackSeed = 0;
  // The classic table's slow-ball rules (materials.h). A ball under 2
  // units/s for a quarter second sleeps, so a shot is judged about a second
  // after the last motion anyone can see.
  bool sleepSlowBalls = true;
  // Two balls bounce off each other at any speed above 0.5 units/s, so a
  // soft contact no longer sends both rolling on together.
  bool ballsBounceAtAnySpeed = true;
  // And a ball bounces off a cushion's straight face at any speed above
  // 0.5 units/s; the bevelled jaws at the pocket mouths keep the physics
  // engine's 1 m/s, so a slow ball meeting one still slides into the
  // pocket. Off: nothing under 1 m/s bounces off a cushion, and a slow ball
  // stops against the rail and creeps along it.
  bool cushionsBounceAtAnySpeed = true;

  static TableSetup eightBall();
  static TableSetup nineBall();
  // Arcade level: its spots, its cue ball start, soft cushions, arm 4.
  static TableSetup arcade(LevelLayout level);
  // Practice with 15 or 9 balls: that rack with soft cushions.
  static TableSetup practice(int balls);
};

struct TableOptions {
  // The table sinks an object ball at its first pocket contact. A scene
  // whose rules decide that (the SinkBall effect) turns this off and calls
  // sinkBall itself.
  bool sinkOnPocket = true;
};

struct BallState {
  int index = kCueBall;        // 0: the cue ball, else the ball's number
  std::string name;            // "cueBall", "solid", "eightBall", "stripe" or "ball"
  Point position;              // content units
  Point velocity;              // content units per second
  double angle = 0;            // degrees clockwise
  double angularVelocity = 0;  // degrees per second, clockwise
  bool active = true;          // in the world (false: sunk, or the cue ball in hand)
  bool awake = true;
  bool hasTouched = false;  // sunk (object ball) or pocketed (cue ball, arcade)
  bool fading = false;      // between sinkBall and the end of its fade
  // Pro table only (the classic table leaves them at their defaults):
  // rad/s about the content x and y axes and the vertical, right-handed
  // in the content frame (x right, y down, z into the cloth), so spin.z is
  // clockwise on screen like angularVelocity.
  Spin spin;
  BallMotion motion = BallMotion::Stationary;
};

// What a ray met, by the table's own kinds.
enum class HitKind { Nothing, Cushion, Pocket, CueBall, ObjectBall, AimSensor };

struct RayResult {
  HitKind kind = HitKind::Nothing;
  int index = 0;    // pocket or ball number; for an aim sensor the ball it belongs to
  Point point;      // content units
  Point normal;     // unit, out of the shape that was hit
  Point direction;  // unit direction of the ray
};

// The aim path hint for one frame.
struct AimPath {
  bool hit = false;  // false: nothing within the path length, draw nothing
  Point from;        // the cue ball's centre
  Point to;          // the hit point: line end and dashed ball centre
  HitKind kind = HitKind::Nothing;
  int index = 0;
  bool bounce = false;  // no bounce line at a pocket
  Point bounceEnd;      // `to` + 32 units along the reflected direction
};

inline constexpr double kBounceLineLength = 32;

// The player's strike: the stick's angle as the classic table takes it
// (degrees, the side of the ball the stick lies on; the ball goes towards
// cueAngle + 180), the slider's power 0–1 and the tip's offset from the
// ball's centre, each −1 … 1: offsetX > 0 right of centre seen from behind
// the stick, offsetY > 0 above centre (follow), < 0 below (draw). The classic
// table uses offsetX only.
struct CueStrike {
  double cueAngle = 0;
  double power = 0;
  double offsetX = 0;
  double offsetY = 0;
  // The store's power upgrade: full power is this many times MAX_FORCE
  // (1, 1.2 or 1.5; within 1 and 2).
  double forceScale = 1;
};

struct StrikeOutcome {
  bool struck = false;  // false: refused (error says why) or cancelled (power <= kCancelPower)
  std::string error;    // empty unless refused
  bool miscue = false;  // Pro: the offset lay beyond the miscue limit and was pulled back to it
  StrikePlan plan;      // the classic table's plan; on the Pro table power, burst and centre
};

// A refused request: ok false and a message for the log or the script.
struct Outcome {
  bool ok = true;
  std::string error;
};

class TableModel {
 public:
  virtual ~TableModel() = default;

  virtual TableKind kind() const = 0;
  virtual const TableGeometry& geometry() const = 0;
  virtual const TableSetup& setup() const = 0;

  // A new frame: the balls of the set-up at rest, no events, frame 0.
  virtual void setUp(const TableSetup& setup) = 0;
  virtual void removeBalls() = 0;

  // Refuses NaN or infinite numbers, a power outside 0–1 and offsets
  // outside −1 … 1 with the table unchanged.
  virtual StrikeOutcome strikeCue(const CueStrike& s) = 0;
  // A ready force through the cue ball's centre, newtons (the bot's shot).
  virtual bool strikeWithForce(Point forceNewtons) = 0;
  // The power slider's release: as strikeCue, but the power may pass 1
  // when the finger left the slider beyond its end. The classic table
  // strikes that much harder; this default takes it as full power.
  virtual StrikeOutcome strikeFromSlider(const CueStrike& s);
  // A force (newtons) acting at a point given relative to the cue ball's
  // centre (content units): the online shot. The classic table applies it
  // as it stands; this default turns it into the player's strike with that
  // direction, |F| / MAX_FORCE as the power and the point's offset across
  // the force as the side offset.
  virtual bool strikeAt(Point forceNewtons, Point offsetFromCentre);

  // One 1/60 s frame; nothing while paused.
  virtual void step() = 0;
  // Frames until nowMs() reaches `ms`.
  void advanceToMs(double ms) {
    while (!paused() && nowMs() < ms) step();
  }
  virtual TableEvents events() = 0;
  virtual std::int64_t frame() const = 0;
  virtual double nowMs() const = 0;
  virtual void setPaused(bool paused) = 0;
  virtual bool paused() const = 0;

  virtual bool allAsleep() const = 0;
  // The shot since the last strike has been judged over.
  virtual bool shotOver() const = 0;
  virtual void cancelRestWatch() = 0;
  // Shots the model had to end by stopping every ball because it found no
  // rest in bounded work (logged when it happens); self-play counts them.
  virtual int stalledShots() const = 0;

  virtual std::vector<BallState> balls() const = 0;
  virtual std::optional<BallState> ball(int index) const = 0;
  virtual const std::vector<int>& hits() const = 0;
  virtual std::uint64_t stateHash() const = 0;
  virtual double sinkBall(int index) = 0;

  virtual void hideAimSensors() = 0;
  virtual void placeAimSensors() = 0;
  virtual void removeAimSensors() = 0;
  virtual bool aimSensorsHidden() const = 0;
  virtual RayResult rayCast(Point from, Point to) const = 0;
  // `length`: how far the hint reaches (the store's path upgrade).
  virtual AimPath aimPath(double cueAngle, double length = game::CUE_PATH_LEN) const = 0;

  virtual void startBallInHand() = 0;
  virtual void moveCueBall(std::optional<double> dx, std::optional<double> dy) = 0;
  virtual bool canPlace() const = 0;
  virtual bool confirmPlacement() = 0;
  virtual void releaseCueBallAt(Point at) = 0;
  virtual bool isFindingPlace() const = 0;
  virtual Point handPosition() const = 0;
  virtual Rect placeRect() const = 0;
  virtual void placeCueBall(Point at) = 0;
  virtual void respotCueBall() = 0;
  virtual void setBallPosition(int index, Point at) = 0;
  virtual void setBallInPlay(int index, bool inPlay) = 0;
  // A checked placement (a script's `place`): refused, the table unchanged,
  // for a ball that is not there, a spot off the cloth or onto another ball.
  virtual Outcome placeBall(int index, Point at) = 0;
};

// The checks shared by both tables' strikeCue: empty when the numbers may be used.
std::string strikeInputError(const CueStrike& s);

}  // namespace game::table
