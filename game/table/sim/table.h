#pragma once
// The table as a simulation: it owns a physics world with the cushions,
// pockets, balls and aim sensors, strikes, steps 1/60 s at a time and reports
// what happened as events. No drawing and no clock of its own: time passes
// only through step(), so the same calls give the same table bit for bit.
//
//   game::table::Table t(game::table::makeTableGeometry(568, 320));
//   t.setUp(game::table::TableSetup::eightBall());
//   t.strike(0, 1.0, 0);                 // cue angle, slider power, strike point
//   while (!t.shotOver()) { t.step(); for (auto& e : t.events()) ...; }
//
// A pause (setPaused) freezes the world, the fades and the rest watch alike.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/physics/world.h"
#include "game/table/sim/bodies.h"
#include "game/table/sim/events.h"
#include "game/table/sim/geometry.h"
#include "game/table/sim/placement.h"
#include "game/table/sim/rack.h"
#include "game/table/sim/rest_watch.h"
#include "game/table/sim/strike.h"
#include "game/table/sim/table_model.h"

namespace game::table {

class Table : public TableModel {
 public:
  explicit Table(TableGeometry geometry, TableOptions options = {});
  ~Table() override;

  TableKind kind() const override { return TableKind::Classic; }
  // The classic strike of the common interface: strike() with offsetX, after
  // the input checks.
  StrikeOutcome strikeCue(const CueStrike& s) override;
  Outcome placeBall(int index, Point at) override;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const TableGeometry& geometry() const override { return geometry_; }
  const TableSetup& setup() const override { return setup_; }

  // A new frame: a fresh world (scale 60, gravity 0), the cue ball at its
  // spot, the rack, the cushion and pocket bodies, the aim sensors on the
  // racked balls. Earlier events, fades, the rest watch and the ball in
  // hand are dropped; the frame counter restarts at 0.
  void setUp(const TableSetup& setup) override;
  // Destroys the cue ball and the object balls (and their aim sensors).
  void removeBalls() override;

  // The user's strike: plans it (strike.h) and, unless the power cancels
  // it, applies the force to the cue ball for the next step, hides the aim
  // sensors and starts the rest watch. The plan tells the scene about the
  // burst. Refused (returns a plan with strikes false) while the cue ball
  // is in hand or missing.
  // forceScale multiplies MAX_FORCE (the power upgrade).
  StrikePlan strike(double cueAngle, double power, double xOffsetPercent, double forceScale = 1);
  // A strike with a ready force through the cue ball's centre (the bot);
  // newtons.
  bool strikeWithForce(Point forceNewtons) override;
  // A strike with a force at a point given relative to the cue ball's
  // centre (content units): the online shot's "xForce", "yForce", "ctX",
  // "ctY". The turn comes from the lever arm across the force, as the
  // force at that point would give. Both devices of an online frame strike
  // through this, so the watcher's replay is the striker's shot bit for bit.
  bool strikeAt(Point forceNewtons, Point offsetFromCentre) override;
  // strike() itself: a release past the slider's end strikes harder than
  // full power.
  StrikeOutcome strikeFromSlider(const CueStrike& s) override;
  // Applies a plan made elsewhere (the same plan gives the same shot).
  bool applyStrike(const StrikePlan& plan);

  // One 1/60 s frame: fades and the rest watch advance, the world steps
  // once, its contacts become events. Does nothing while paused.
  void step() override;
  // Events since the last call, in order.
  TableEvents events() override;
  std::int64_t frame() const override { return frame_; }
  double nowMs() const override;

  void setPaused(bool paused) override;
  bool paused() const override { return paused_; }

  // No object ball and not the cue ball awake (inactive bodies count as asleep).
  bool allAsleep() const override;
  // The rest watch of the last strike is still running.
  bool shotOver() const override { return !restWatch_.running(); }
  const RestWatch& restWatch() const { return restWatch_; }
  void cancelRestWatch() override { restWatch_.cancel(); }
  // The world steps a frame at a time and never stalls.
  int stalledShots() const override { return 0; }

  // The cue ball first, then the object balls in creation order.
  std::vector<BallState> balls() const override;
  std::optional<BallState> ball(int index) const override;
  // The object balls the cue ball touched since the last strike, in order.
  const std::vector<int>& hits() const override { return hits_; }

  // FNV-1a over every ball's exact position, angle and velocities and its
  // flags: equal hashes mean the same table.
  std::uint64_t stateHash() const override;

  // Takes a pocketed object ball off the table: returns its speed as it
  // entered, sets hasTouched, its velocity to (1, 1) and starts the fade;
  // when that ends the body is deactivated and put to sleep. Again on a
  // sunk ball: nothing, returns its current speed.
  double sinkBall(int index) override;

  // Aim sensors: off the table at (−2 _W, −2 _H), or onto every ball whose
  // body is still active.
  void hideAimSensors() override;
  void placeAimSensors() override;
  // Destroys every aim sensor (the scene is hidden); setUp makes new ones.
  void removeAimSensors() override;
  bool aimSensorsHidden() const override { return sensorsHidden_; }

  // Ray query: the first body met, sensors included; none that contains `from`.
  RayResult rayCast(Point from, Point to) const override;
  // The aim hint from the cue ball towards cueAngle + 180, `length` long.
  AimPath aimPath(double cueAngle, double length = game::CUE_PATH_LEN) const override;

  // Cue ball in hand. start: the cue ball leaves the world where it is.
  // move: one joystick frame (placement.h). canPlace: no object ball's box
  // overlaps the place rectangle. confirm: back into the world when the
  // spot is free; returns whether it was.
  void startBallInHand() override;
  void moveCueBall(std::optional<double> dx, std::optional<double> dy) override;
  bool canPlace() const override;
  bool confirmPlacement() override;
  // The bot's ball in hand ends at a spot it chose by its own distance
  // test: back into the world there whatever the place rectangle says.
  void releaseCueBallAt(Point at) override;
  bool isFindingPlace() const override { return findingPlace_; }
  // Where the ball in hand (and the free-ball marker) stands: whole units
  // after a joystick move, unlike the body's float position.
  Point handPosition() const override { return placing_; }
  Rect placeRect() const override;

  // Puts the cue ball at a spot, at rest (a foul's respot, the bot's
  // placement, the online placement). It stays in hand if it was.
  void placeCueBall(Point at) override;
  // The respot after a foul: the start spot, hasTouched cleared.
  void respotCueBall() override {
    placeCueBall(geometry_.cueStart);
    cue_.hasTouched = false;
  }
  // Moves a ball to a position at rest (an online position update).
  void setBallPosition(int index, Point at) override;
  // Puts an object ball back in play or takes it out at once, without a
  // fade (an online position update): active = inPlay, hasTouched = !inPlay.
  void setBallInPlay(int index, bool inPlay) override;

  engine::physics::World& world() { return *world_; }
  const engine::physics::World& world() const { return *world_; }

 private:
  // strikeCue's checks on `checked`, then the strike with `power`.
  StrikeOutcome strikeChecked(const CueStrike& checked, double power);
  struct Ball {
    int index = 0;
    std::string name;
    engine::physics::Body* body = nullptr;
    engine::physics::Body* sensor = nullptr;  // object balls only
    bool hasTouched = false;
    bool fading = false;
    double fadeLeftMs = 0;
    double slowMs = 0;  // how long it has moved slower than kSleepSpeed
  };
  enum class Role { CueBall, ObjectBall, Cushion, Pocket, AimSensor };
  struct Ident {
    Role role;
    int index;  // ball or pocket number
  };

  Ball* findBall(int index);
  const Ball* findBall(int index) const;
  void onContact(const engine::physics::CollisionEvent& e);
  void placementTest();
  // The sleep rule: kSleepSpeed for kSleepAfterMs puts a ball to sleep.
  void sleepSlowBalls();
  // With cushionsBounceAtAnySpeed: the speed under which a cushion contact
  // does not bounce; nothing for other pairs.
  std::optional<double> cushionBounceThreshold(const engine::physics::ContactPoint& c) const;
  void push(TableEvent e);
  BallState stateOf(const Ball& b) const;

  TableGeometry geometry_;
  TableOptions options_;
  TableSetup setup_;
  std::unique_ptr<engine::physics::World> world_;
  Ball cue_;
  std::vector<Ball> objectBalls_;
  std::unordered_map<const engine::physics::Body*, Ident> idents_;
  // Each cushion's straight inner face, by cushion number - 1: its unit
  // normal into the table.
  std::vector<Point> faceNormals_;
  TableEvents events_;
  std::vector<int> hits_;
  RestWatch restWatch_;
  std::int64_t frame_ = 0;
  bool paused_ = false;
  bool sensorsHidden_ = false;
  bool findingPlace_ = false;
  bool canPlace_ = true;
  Point placing_;
};

}  // namespace game::table
