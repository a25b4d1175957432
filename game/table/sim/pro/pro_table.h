#pragma once
// The Pro table: the table model of table_model.h on the event-based pool
// simulation (sim.h). Content units and seconds outside, SI inside; time
// passes only through step(), 1/60 s a frame, and the simulation inside runs
// event to event, so the frames a caller steps change nothing in the result.
//
// Differences from the classic table a caller may notice: a pocketed ball
// (cue ball included) leaves the table at once; the shot is over on the
// first frame at which no ball slides or rolls and no fade runs (a ball may
// still turn on its spot, and keeps that spin for the next shot); a ball's
// `angle` stays 0 (its turning is in `spin`). Of a TableSetup it takes the
// rack (eight- and nine-ball racks are its own standard ones, shuffled by
// rackSeed), the spots and the cue ball's start; the classic world's
// materials, strike arm, drifts and pocket spin do not apply.

#include <memory>
#include <string>
#include <vector>

#include "game/table/sim/pro/cue.h"
#include "game/table/sim/pro/layout.h"
#include "game/table/sim/pro/sim.h"
#include "game/table/sim/table_model.h"

namespace game::table {

// Full power sends the cue ball at four table lengths a second.
inline constexpr double kProFullPowerSpeed = 4 * pro::kPlayingLength;  // m/s

class ProTable : public TableModel {
 public:
  explicit ProTable(TableGeometry geometry, TableOptions options = {}, pro::Params params = {});

  TableKind kind() const override { return TableKind::Pro; }
  const TableGeometry& geometry() const override { return geometry_; }
  const TableSetup& setup() const override { return setup_; }

  void setUp(const TableSetup& setup) override;
  void removeBalls() override;

  StrikeOutcome strikeCue(const CueStrike& s) override;
  // |F| / MAX_FORCE is the power, through the centre.
  bool strikeWithForce(Point forceNewtons) override;

  void step() override;
  TableEvents events() override;
  std::int64_t frame() const override { return frame_; }
  double nowMs() const override;
  void setPaused(bool paused) override { paused_ = paused; }
  bool paused() const override { return paused_; }

  bool allAsleep() const override;
  bool shotOver() const override { return !shotRunning_; }
  void cancelRestWatch() override { shotRunning_ = false; }

  std::vector<BallState> balls() const override;
  std::optional<BallState> ball(int index) const override;
  const std::vector<int>& hits() const override { return hits_; }
  std::uint64_t stateHash() const override;
  double sinkBall(int index) override;

  void hideAimSensors() override { sensorsHidden_ = true; }
  void placeAimSensors() override { sensorsHidden_ = false; }
  void removeAimSensors() override { sensorsHidden_ = true; }
  bool aimSensorsHidden() const override { return sensorsHidden_; }
  RayResult rayCast(Point from, Point to) const override;
  AimPath aimPath(double cueAngle, double length = game::CUE_PATH_LEN) const override;

  void startBallInHand() override;
  void moveCueBall(std::optional<double> dx, std::optional<double> dy) override;
  bool canPlace() const override { return canPlace_; }
  bool confirmPlacement() override;
  void releaseCueBallAt(Point at) override;
  bool isFindingPlace() const override { return findingPlace_; }
  Point handPosition() const override { return placing_; }
  Rect placeRect() const override;
  void placeCueBall(Point at) override;
  void respotCueBall() override;
  void setBallPosition(int index, Point at) override;
  void setBallInPlay(int index, bool inPlay) override;
  Outcome placeBall(int index, Point at) override;

  // Shots the simulation had to stop because it found no rest within its
  // event budget (every ball was stopped where it stood; logged).
  int stalledShots() const override { return sim_.stalledShots(); }
  const pro::Simulator& simulator() const { return sim_; }
  const pro::ProLayout& layout() const { return layout_; }

 private:
  enum class Where { OnTable, Pocketed, Gone };
  struct Ball {
    int index = 0;
    std::string name;
    int slot = 0;  // the simulator's ball
    Where where = Where::OnTable;
    Point restingAt;       // where it was when it left the simulation
    double dropSpeed = 0;  // content units/s as it dropped
    bool hasTouched = false;
    bool fading = false;
    double fadeLeftMs = 0;
  };

  Ball* findBall(int index);
  const Ball* findBall(int index) const;
  BallState stateOf(const Ball& b) const;
  Point positionOf(const Ball& b) const;
  bool onCloth(Point at) const;
  void strike(const pro::CueHit& hit);
  void takeSimEvents();
  void push(TableEvent e);
  void placementTest();
  void putOnTable(Ball& b, Point at);
  void takeOff(Ball& b);

  TableGeometry geometry_;
  TableOptions options_;
  TableSetup setup_;
  pro::ProLayout layout_;
  pro::Simulator sim_;
  std::vector<Ball> balls_;  // the cue ball first
  std::vector<int> bySlot_;  // simulator slot → place in balls_
  TableEvents events_;
  std::vector<int> hits_;
  std::int64_t frame_ = 0;
  bool paused_ = false;
  bool shotRunning_ = false;
  bool sensorsHidden_ = false;
  bool findingPlace_ = false;
  bool canPlace_ = true;
  Point placing_;
};

}  // namespace game::table
