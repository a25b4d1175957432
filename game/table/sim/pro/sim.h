#pragma once
// The Pro table's physics: an event-based simulation of pool balls on cloth.
//
// Between events every ball follows a closed-form motion of its state:
// sliding (the contact point slips, friction is constant and along the slip),
// rolling (no slip, a small constant rolling resistance), spinning (still,
// turning about the vertical) or stationary. Spin about the vertical decays
// on its own in every state. The simulation jumps from one event to the next:
// a ball–ball contact, a ball–cushion contact (a cushion line or the end of
// one at a pocket's jaw), a ball reaching a pocket's drop radius, or a ball
// changing state. Each event's time is the first root of a polynomial in
// time (quadratic for lines, quartic for circles), found by roots.h.
//
// Units are SI (metres, seconds, radians) in the table's own frame: origin
// at the table's centre, x right, y up the screen, z up out of the cloth.

#include <cstdint>
#include <vector>

#include "game/table/sim/pro/vec.h"

namespace game::table::pro {

enum class Motion { Stationary, Spinning, Sliding, Rolling };

struct Params {
  double ballRadius = 0.028575;
  double gravity = 9.81;
  double slideFriction = 0.2;
  double rollFriction = 0.01;
  double spinDecel = 10.9;  // rad/s², spin about the vertical
  double ballRestitution = 0.95;
  // Ball–ball friction falls with the sliding speed at the contact:
  // a + b e^(−c |slip|); about 0.05 at moderate speeds.
  double ballFrictionA = 9.951e-3;
  double ballFrictionB = 0.108;
  double ballFrictionC = 1.088;
  // Balls nearer each other than this (surface to surface) when one of
  // them is hit meet the blow together, as the balls of a rack do: their
  // contacts are resolved at once by a compliant (Hertz) contact model
  // with the positions held still, so the push spreads through every
  // touching and nearly touching ball instead of running along one chain.
  double clusterGap = 1e-3;  // m
  double ballMass = 0.17;    // kg
  double ballYoung = 5.0e9;  // Pa, phenolic resin
  double ballPoisson = 0.35;
  // The cushion's nose stands this many ball radii above the cloth.
  double cushionNose = 1.27;
  // Cushion restitution on the normal speed v (m/s): max(min, e0 − slope v).
  double cushionRestitution = 0.78;
  double cushionRestitutionSlope = 0.03;
  double cushionRestitutionMin = 0.6;
  double cushionFriction = 0.2;
  // The rubber grips the ball: the friction at the nose grows with the
  // slip up to its full value at this slip (m/s).
  double cushionGripSlip = 0.7;
  // Below this outgoing normal speed (m/s) the cushion also takes the
  // ball's slip across it, so a ball that its own spin drives into the
  // rail slides along it instead of bouncing ever smaller.
  double cushionGripSpeed = 0.01;
  // A shot ends with every ball stopped where it stands after this many
  // events without coming to rest.
  int maxEventsPerShot = 20000;
};

// A straight piece of cushion from `a` to `b`; `normal` is the unit normal
// out of the cushion (away from its polygon).
struct Segment {
  Vec2 a, b;
  Vec2 normal;
  int cushion = 0;  // 1-based cushion number
};

struct Pocket {
  Vec2 centre;
  double dropRadius = 0;  // a ball whose centre comes this close drops
  int index = 0;          // 1-based pocket number
};

struct Layout {
  std::vector<Segment> segments;  // every edge of every cushion polygon
  std::vector<Pocket> pockets;
  // The cloth between the cushion faces: |x| <= halfLength, |y| <= halfWidth.
  double halfLength = 0;
  double halfWidth = 0;
};

struct BallNow {
  bool onTable = false;
  Motion motion = Motion::Stationary;
  Vec2 position;
  Vec2 velocity;
  Vec3 spin;  // rad/s
};

enum class SimEventKind { BallBall, Cushion, Pocket };

struct SimEvent {
  SimEventKind kind = SimEventKind::BallBall;
  double time = 0;
  int ball = 0;
  int other = 0;     // BallBall: the other ball; Cushion: cushion number; Pocket: pocket number
  double speed = 0;  // m/s: normal approach speed (contacts), the ball's speed (pocket)
};

class Simulator {
 public:
  Simulator(Layout layout, Params params);

  const Params& params() const { return params_; }
  const Layout& layout() const { return layout_; }
  double time() const { return now_; }
  int ballCount() const { return static_cast<int>(balls_.size()); }

  // Drops every ball and sets the clock to `time`.
  void reset(double time = 0);
  // A new ball at rest; returns its slot.
  int addBall(Vec2 position);
  // Puts a ball at rest at a position (back on the table if it was off).
  void place(int ball, Vec2 position);
  // Takes a ball off the table.
  void remove(int ball);
  // Gives a ball a new velocity and spin now (the cue's strike) and starts
  // a new shot's event budget.
  void strike(int ball, Vec2 velocity, Vec3 spin);

  BallNow at(int ball) const;

  // Runs every event up to `time` and leaves the clock there.
  void advanceTo(double time);
  // Runs until every ball is at rest; the clock stops at the last change.
  void runToRest();
  // Every ball stationary.
  bool atRest() const;
  // A ball slides or rolls (one that only turns on its spot does not).
  bool moving() const;
  // When the next event falls (kNever from roots.h: none is due).
  double nextEventTime() const;

  // Events since the last call.
  std::vector<SimEvent> takeEvents();
  // Events handled since the last strike.
  int shotEvents() const { return shotEvents_; }
  // Shots stopped because they ran out of events, and balls taken into the
  // nearest pocket after slipping past a pocket's hole out beyond the
  // cushions' backs (both should stay 0).
  int stalledShots() const { return stalled_; }
  int escapes() const { return escapes_; }

 private:
  struct Ball {
    bool onTable = false;
    Motion motion = Motion::Stationary;
    double t0 = 0;
    double tEnd = 0;  // absolute time of the next change of motion
    Vec2 r0, v0;
    Vec3 w0;
    Vec2 acc;   // linear acceleration of the segment
    Vec3 wAcc;  // sliding: the rate of the horizontal spin
  };
  enum class Next { None, Transition, Pair, Cushion, Corner, Pocket, Escape };
  struct Prediction {
    double time = 0;
    int which = -1;  // the segment, corner or pocket; the second ball of a pair
    Next kind = Next::None;
    int ball = -1;  // filled in by nextEvent
  };

  void setMotion(int i, Vec2 r, Vec2 v, Vec3 w);
  BallNow evaluate(const Ball& b, double t) const;
  // The ball's position as r + v τ + ½ a τ² from now, valid until its tEnd.
  void coefficients(const Ball& b, Vec2& r, Vec2& v, Vec2& a) const;
  double reach(const Ball& b, double horizon) const;
  void predictBall(int i);
  void predictPair(int i, int j);
  void repredict(int i);
  bool nextEvent(Prediction& out) const;
  void handle(const Prediction& p);
  void ballBall(int i, int j);
  // The balls within clusterGap of i, of j and of each other (i and j first).
  void gatherCluster(int i, int j, std::vector<int>& out) const;
  void clusterImpact(const std::vector<int>& cluster);
  void cushionHit(int i, Vec2 normal, int cushion);
  void drop(int i, int pocket);
  void stopAll();
  double& pairTime(int i, int j) { return pairs_[static_cast<std::size_t>(i) * balls_.size() + j]; }
  double pairTime(int i, int j) const { return pairs_[static_cast<std::size_t>(i) * balls_.size() + j]; }

  Layout layout_;
  Params params_;
  std::vector<Vec2> corners_;  // the segments' end points, each once
  std::vector<int> cornerCushion_;
  std::vector<Ball> balls_;
  std::vector<Prediction> own_;  // per ball: transition, cushion, corner or pocket
  std::vector<double> pairs_;    // n × n, upper triangle used
  std::vector<SimEvent> events_;
  double now_ = 0;
  int shotEvents_ = 0;
  int stalled_ = 0;
  int escapes_ = 0;
};

}  // namespace game::table::pro
