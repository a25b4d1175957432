/*
 * Plays the Pro table's frames on top of a simulation that works in metres with y up, while
 * callers see content units with y down. setUp fills balls_ and the simulation together; a strike
 * arms shotRunning_, and each step advances the fades, then the simulation, then turns its events
 * into table events that wait in events_ until fetched. A ball's reported position comes from the
 * simulation only while it is on the table; otherwise its stored spot, or placing_ for the cue
 * ball in hand, is used.
 */
#include "game/table/sim/pro/pro_table.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "game/shell/constants.h"
#include "game/table/sim/pro/cue.h"
#include "game/table/sim/pro/det_math.h"
#include "game/table/sim/pro/pro_rack.h"

namespace game::table {

using pro::Vec2;
using pro::Vec3;

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
// Repeated subtraction of kFrameMs can leave a rounding crumb above zero; without this slack a
// fade could last one frame too long.
constexpr double kSlackMs = 1e-6;
constexpr double kDegreesPerRadian = 57.295779513082320876798;

pro::Params withRadius(pro::Params p, double radius) {
  p.ballRadius = radius;
  return p;
}

struct Fnv {
  std::uint64_t h = 1469598103934665603ull;
  void bytes(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xffu;
      h *= 1099511628211ull;
    }
  }
  // Hashes the exact bits: 0.0 and −0.0 compare equal but give different hashes.
  void num(double d) {
    // memcpy rather than std::bit_cast: the WebAssembly toolchain's library lacks it.
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    bytes(v);
  }
  void flag(bool b) { bytes(b ? 1 : 0); }
};

// The first t in [0, 1] where from + t (to − from) enters the circle; none
// when `from` is inside.
bool rayCircle(Point from, Point to, Point c, double r, double& t) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double fx = from.x - c.x, fy = from.y - c.y;
  // Zero or less means the start is on or inside the circle, so a ray from a ball's centre does
  // not hit that ball.
  const double cc = fx * fx + fy * fy - r * r;
  if (cc <= 0) return false;
  const double a = dx * dx + dy * dy, b = 2 * (fx * dx + fy * dy);
  if (a == 0) return false;
  const double disc = b * b - 4 * a * cc;
  if (disc < 0) return false;
  // The smaller root is the way in. From (0, 0) to (10, 0) with a circle of radius 1 at (5, 0): a
  // = 100, b = −100, cc = 24, disc = 400, so t = 80 / 200 = 0.4, the point (4, 0).
  const double hit = (-b - std::sqrt(disc)) / (2 * a);
  if (hit < 0 || hit > 1) return false;
  t = hit;
  return true;
}

}  // namespace

// Each member is built from the one before it, so geometry_, layout_ and sim_ must be declared in
// that order. The radius in params is replaced by the drawn ball's.
ProTable::ProTable(TableGeometry geometry, TableOptions options, pro::Params params)
    : geometry_(std::move(geometry)),
      options_(options),
      layout_(pro::makeProLayout(geometry_)),
      sim_(layout_.layout, withRadius(params, layout_.ballRadius)) {}

double ProTable::nowMs() const { return static_cast<double>(frame_) * kFrameMs; }

// The spots are gathered and checked first, so a refused ball number throws with the previous
// balls and state untouched.
void ProTable::setUp(const TableSetup& setup) {
  std::vector<BallSpot> spots;
  switch (setup.rack) {
    case RackKind::EightBall:
      spots = pro::proEightBallRack(layout_, setup.rackSeed);
      break;
    case RackKind::NineBall:
      spots = pro::proNineBallRack(layout_, setup.rackSeed);
      break;
    case RackKind::Level:
      spots = levelRack(geometry_, setup.level);
      break;
    case RackKind::Empty:
      spots = setup.spots;
      break;
  }
  for (std::size_t i = 0; i < spots.size(); ++i) {
    const int n = spots[i].index;
    if (n < 1) throw std::invalid_argument("table set-up: ball number " + std::to_string(n) + " is not 1 or more");
    for (std::size_t j = 0; j < i; ++j)
      if (spots[j].index == n)
        throw std::invalid_argument("table set-up: ball number " + std::to_string(n) + " given twice");
  }
  setup_ = setup;
  sim_.reset(0);
  // Leftover events are dropped: their slot numbers would be looked up among the new balls.
  sim_.takeEvents();
  balls_.clear();
  bySlot_.clear();
  events_.clear();
  hits_.clear();
  frame_ = 0;
  paused_ = false;
  shotRunning_ = false;
  sensorsHidden_ = false;
  findingPlace_ = false;
  canPlace_ = true;

  Point cueAt = setup.rack == RackKind::Level ? levelCueStart(geometry_, setup.level) : geometry_.cueStart;
  if (setup.cueBall) cueAt = *setup.cueBall;
  placing_ = cueAt;
  auto add = [this](int index, std::string name, Point at) {
    Ball b;
    b.index = index;
    b.name = std::move(name);
    b.slot = sim_.addBall(layout_.frame.toMetres(at));
    b.restingAt = at;
    // bySlot_ turns a simulation slot into an index in balls_. It is filled in call order, so it
    // relies on addBall handing out 0, 1, 2 … after a reset.
    bySlot_.push_back(static_cast<int>(balls_.size()));
    balls_.push_back(std::move(b));
  };
  add(kCueBall, "cueBall", cueAt);
  for (const BallSpot& s : spots) add(s.index, s.name, s.position);
}

void ProTable::removeBalls() {
  // The clock is kept because frame_ runs on, and step asks for the time that frame_ gives.
  sim_.reset(sim_.time());
  sim_.takeEvents();
  balls_.clear();
  bySlot_.clear();
  hits_.clear();
  findingPlace_ = false;
}

// The pointer goes into balls_, so setUp and removeBalls make it invalid.
ProTable::Ball* ProTable::findBall(int index) {
  for (Ball& b : balls_)
    if (b.index == index) return &b;
  return nullptr;
}

const ProTable::Ball* ProTable::findBall(int index) const { return const_cast<ProTable*>(this)->findBall(index); }

void ProTable::push(TableEvent e) {
  e.frame = frame_;
  events_.push_back(e);
}

TableEvents ProTable::events() {
  TableEvents out;
  out.swap(events_);
  return out;
}

// Refusals set error and leave the table as it was. A power at or below kCancelPower is no error:
// the plan comes back with the ball's spot but without a strike. A cueAngle of 0 gives the
// direction (−1, 0), so the ball runs left.
StrikeOutcome ProTable::strikeCue(const CueStrike& s) {
  StrikeOutcome out;
  out.error = strikeInputError(s);
  if (!out.error.empty()) return out;
  const Ball* cue = findBall(kCueBall);
  if (cue == nullptr || cue->where != Where::OnTable || findingPlace_) {
    out.error = "strike refused: the cue ball is not on the table";
    return out;
  }
  if (sim_.moving()) {
    out.error = "strike refused: the balls are still moving";
    return out;
  }
  const Point c = positionOf(*cue);
  out.plan.power = s.power;
  out.plan.centre = c;
  out.plan.applicationPoint = c;
  out.plan.burstAt = {c.x - geometry_.ballSpan / 2, c.y};
  if (!(s.power > kCancelPower)) return out;
  out.plan.strikes = true;
  out.plan.burst = s.power == 1;
  // The stick points from its side of the ball through the centre:
  // content (−cos, −sin), y turned up.
  const Vec2 d{-pro::cosDeg(s.cueAngle), pro::sinDeg(s.cueAngle)};
  const pro::CueHit hit =
      pro::cueHit(d, s.power * s.forceScale * kProFullPowerSpeed, s.offsetX, s.offsetY, layout_.ballRadius);
  out.miscue = hit.miscue;
  strike(hit);
  out.struck = true;
  return out;
}

// The force has y down, hence the flipped y; its length over MAX_FORCE is the power, capped at 1.
// The strike is central, and unlike strikeCue it does not test against kCancelPower.
bool ProTable::strikeWithForce(Point f) {
  const double force = std::sqrt(f.x * f.x + f.y * f.y);
  const Ball* cue = findBall(kCueBall);
  if (!std::isfinite(force) || !(force > 0) || cue == nullptr || cue->where != Where::OnTable || findingPlace_ ||
      sim_.moving())
    return false;
  const double power = force > game::MAX_FORCE ? 1 : force / game::MAX_FORCE;
  strike(pro::cueHit({f.x / force, -f.y / force}, power * kProFullPowerSpeed, 0, 0, layout_.ballRadius));
  return true;
}

// Callers have already checked that the cue ball is on the table, so the pointer is used
// unchecked. Emptying hits_ makes the next ball touched the first of this shot, and shotRunning_
// lets step send one AtRest.
void ProTable::strike(const pro::CueHit& hit) {
  sim_.strike(findBall(kCueBall)->slot, hit.velocity, hit.spin);
  hits_.clear();
  hideAimSensors();
  shotRunning_ = true;
}

void ProTable::step() {
  if (paused_) return;
  ++frame_;
  // Fades run before the simulation, so a ball that starts sinking in this step loses its first
  // slice in the next. It also puts BallSunk ahead of an AtRest raised in the same step.
  for (Ball& b : balls_) {
    if (!b.fading) continue;
    b.fadeLeftMs -= kFrameMs;
    if (b.fadeLeftMs > kSlackMs) continue;
    b.fading = false;
    b.where = Where::Gone;
    push({.kind = TableEventKind::BallSunk, .ball = b.index});
  }
  sim_.advanceTo(static_cast<double>(frame_) / 60.0);
  takeSimEvents();
  if (shotRunning_ && allAsleep()) {
    shotRunning_ = false;
    placeAimSensors();
    push({.kind = TableEventKind::AtRest});
  }
  if (findingPlace_) placementTest();
}

void ProTable::takeSimEvents() {
  const double upm = layout_.frame.unitsPerMetre;
  for (const pro::SimEvent& e : sim_.takeEvents()) {
    // e.ball and e.other are slots for ball contacts, but e.other is the pocket's number for a
    // pocket event.
    Ball& a = balls_[static_cast<std::size_t>(bySlot_[static_cast<std::size_t>(e.ball)])];
    const double speed = e.speed * upm;
    switch (e.kind) {
      case pro::SimEventKind::BallBall: {
        const Ball& b = balls_[static_cast<std::size_t>(bySlot_[static_cast<std::size_t>(e.other)])];
        push({.kind = TableEventKind::BallContact, .ball = a.index, .speed = speed, .other = b.index});
        if (a.index == kCueBall || b.index == kCueBall) {
          const int other = a.index == kCueBall ? b.index : a.index;
          push({.kind = TableEventKind::CueBallContact, .speed = speed, .with = ContactWith::Ball, .other = other});
          // Added before the event is built, so a size of 1 marks the shot's first contact with a
          // ball.
          hits_.push_back(other);
          push({.kind = TableEventKind::CueBallHit, .ball = other, .speed = speed, .first = hits_.size() == 1});
        }
        break;
      }
      case pro::SimEventKind::Cushion:
        if (a.index == kCueBall)
          push({.kind = TableEventKind::CueBallContact, .speed = speed, .with = ContactWith::Cushion});
        push({.kind = TableEventKind::CushionHit, .ball = a.index, .speed = speed});
        break;
      case pro::SimEventKind::Pocket:
        a.restingAt = layout_.frame.toContent(sim_.at(a.slot).position);
        a.dropSpeed = speed;
        // Set before sinkBall below, which would otherwise take the ball off the simulation and
        // overwrite dropSpeed.
        a.where = Where::Pocketed;
        if (a.index == kCueBall) {
          push({.kind = TableEventKind::CueBallContact, .speed = speed, .with = ContactWith::Pocket, .other = e.other});
          // For the cue ball hasTouched means it has been pocketed since setUp or the last respot.
          const bool first = !a.hasTouched;
          a.hasTouched = true;
          push({.kind = TableEventKind::CueBallPocketed, .pocket = e.other, .speed = speed, .first = first});
        } else {
          push({.kind = TableEventKind::BallPocketed, .ball = a.index, .pocket = e.other, .speed = speed});
          if (options_.sinkOnPocket && !a.hasTouched) sinkBall(a.index);
        }
        break;
    }
  }
}

// Starts the fade of a pocketed ball, or takes a ball straight off the cloth first. A second call
// starts nothing anew and returns the stored drop speed; the cue ball and unknown numbers give 0.
double ProTable::sinkBall(int index) {
  Ball* b = index == kCueBall ? nullptr : findBall(index);
  if (b == nullptr) return 0;
  if (b->hasTouched) return b->where == Where::OnTable ? 0 : b->dropSpeed;
  if (b->where == Where::OnTable) {
    const pro::BallNow s = sim_.at(b->slot);
    b->dropSpeed = pro::norm(s.velocity) * layout_.frame.unitsPerMetre;
    takeOff(*b);
    b->where = Where::Pocketed;
  }
  b->hasTouched = true;
  b->fading = true;
  b->fadeLeftMs = kSinkFadeMs;
  push({.kind = TableEventKind::BallSinking, .ball = index, .speed = b->dropSpeed});
  return b->dropSpeed;
}

bool ProTable::allAsleep() const {
  // A ball turning on its spot keeps its spin for the next shot but holds
  // nothing up: the shot is over once nothing crosses the cloth.
  if (sim_.moving()) return false;
  for (const Ball& b : balls_)
    if (b.fading) return false;
  return true;
}

Point ProTable::positionOf(const Ball& b) const {
  if (b.index == kCueBall && findingPlace_) return placing_;
  if (b.where != Where::OnTable) return b.restingAt;
  return layout_.frame.toContent(sim_.at(b.slot).position);
}

BallState ProTable::stateOf(const Ball& b) const {
  BallState s;
  s.index = b.index;
  s.name = b.name;
  s.position = positionOf(b);
  s.hasTouched = b.hasTouched;
  s.fading = b.fading;
  const bool inHand = b.index == kCueBall && findingPlace_;
  s.active = !inHand && (b.where == Where::OnTable || b.fading);
  if (b.where == Where::OnTable && !inHand) {
    const pro::BallNow n = sim_.at(b.slot);
    s.velocity = layout_.frame.velocityToContent(n.velocity);
    // y and z turn over with the content frame (y down).
    s.spin = {n.spin.x, -n.spin.y, -n.spin.z};
    s.angularVelocity = s.spin.z * kDegreesPerRadian;
    switch (n.motion) {
      case pro::Motion::Stationary:
        s.motion = BallMotion::Stationary;
        break;
      case pro::Motion::Spinning:
        s.motion = BallMotion::Spinning;
        break;
      case pro::Motion::Sliding:
        s.motion = BallMotion::Sliding;
        break;
      case pro::Motion::Rolling:
        s.motion = BallMotion::Rolling;
        break;
    }
  }
  s.awake = s.motion != BallMotion::Stationary || b.fading;
  return s;
}

std::vector<BallState> ProTable::balls() const {
  std::vector<BallState> out;
  out.reserve(balls_.size());
  for (const Ball& b : balls_) out.push_back(stateOf(b));
  return out;
}

std::optional<BallState> ProTable::ball(int index) const {
  const Ball* b = findBall(index);
  if (b == nullptr) return std::nullopt;
  return stateOf(*b);
}

std::uint64_t ProTable::stateHash() const {
  Fnv h;
  for (const BallState& b : balls()) {
    h.bytes(static_cast<std::uint64_t>(b.index));
    h.num(b.position.x);
    h.num(b.position.y);
    h.num(b.velocity.x);
    h.num(b.velocity.y);
    h.num(b.spin.x);
    h.num(b.spin.y);
    h.num(b.spin.z);
    h.bytes(static_cast<std::uint64_t>(b.motion));
    h.flag(b.active);
    h.flag(b.hasTouched);
    h.flag(b.fading);
  }
  return h.h;
}

RayResult ProTable::rayCast(Point from, Point to) const {
  RayResult best;
  // Hits have t from 0 to 1, so 2 lets the first one in. On a tie the earlier candidate stays:
  // balls, then pockets, then cushions.
  double bestT = 2;
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0)) return best;
  auto take = [&](double t, HitKind kind, int index, Point normal) {
    if (t >= bestT) return;
    bestT = t;
    best.kind = kind;
    best.index = index;
    best.point = {from.x + t * dx, from.y + t * dy};
    best.normal = normal;
  };
  auto circle = [&](Point c, double r, HitKind kind, int index) {
    double t;
    if (!rayCircle(from, to, c, r, t)) return;
    const Point p{from.x + t * dx, from.y + t * dy};
    take(t, kind, index, {(p.x - c.x) / r, (p.y - c.y) / r});
  };
  for (const Ball& b : balls_) {
    if (b.where != Where::OnTable || (b.index == kCueBall && findingPlace_)) continue;
    const Point c = positionOf(b);
    circle(c, geometry_.ballRadius, b.index == kCueBall ? HitKind::CueBall : HitKind::ObjectBall, b.index);
    // This circle is twice the ball's radius, so a ray from outside meets it before the ball
    // itself, at the point where a moving ball's centre would be on contact.
    if (b.index != kCueBall && !sensorsHidden_) circle(c, geometry_.aimSensorRadius, HitKind::AimSensor, b.index);
  }
  for (const game::table::Pocket& p : geometry_.pockets) circle(p.centre, p.radius, HitKind::Pocket, p.index);
  for (std::size_t c = 0; c < geometry_.cushions.size(); ++c) {
    const std::vector<Point> v = cushionWorldVertices(geometry_.cushions[c]);
    Point mid{};
    for (const Point& p : v) mid = {mid.x + p.x / v.size(), mid.y + p.y / v.size()};
    // Convex: inside when on the inner side of every edge.
    bool inside = true;
    for (std::size_t k = 0; k < v.size(); ++k) {
      const Point a = v[k], b = v[(k + 1) % v.size()];
      const double side = (b.x - a.x) * (from.y - a.y) - (b.y - a.y) * (from.x - a.x);
      const double midSide = (b.x - a.x) * (mid.y - a.y) - (b.y - a.y) * (mid.x - a.x);
      if ((side > 0) != (midSide > 0)) inside = false;
    }
    if (inside) continue;
    for (std::size_t k = 0; k < v.size(); ++k) {
      const Point a = v[k], b = v[(k + 1) % v.size()];
      const double ex = b.x - a.x, ey = b.y - a.y;
      const double den = dx * ey - dy * ex;
      if (den == 0) continue;
      // Solves from + t d = a + u e for the ray and the edge. From (0, 0) to (10, 0) against an
      // edge (4, −1) to (4, 1): den = 20, t = 8 / 20 = 0.4, u = 10 / 20 = 0.5, a hit at (4, 0).
      const double t = ((a.x - from.x) * ey - (a.y - from.y) * ex) / den;
      const double u = ((a.x - from.x) * dy - (a.y - from.y) * dx) / den;
      if (t < 0 || t > 1 || u < 0 || u > 1) continue;
      const double el = std::sqrt(ex * ex + ey * ey);
      Point n{ey / el, -ex / el};
      if (n.x * (mid.x - a.x) + n.y * (mid.y - a.y) > 0) n = {-n.x, -n.y};
      take(t, HitKind::Cushion, static_cast<int>(c) + 1, n);
    }
  }
  if (best.kind != HitKind::Nothing) best.direction = {dx / len, dy / len};
  return best;
}

// Follows the cue ball's centre along the direction strikeCue would shoot it. The start is filled
// in even when nothing is hit; a pocket ends the line, while other hits add a mirrored second leg.
AimPath ProTable::aimPath(double cueAngle, double length) const {
  AimPath path;
  const Ball* cue = findBall(kCueBall);
  if (cue == nullptr || !std::isfinite(cueAngle)) return path;
  const Point c = positionOf(*cue);
  path.from = c;
  const Point end{c.x - length * pro::cosDeg(cueAngle), c.y - length * pro::sinDeg(cueAngle)};
  const RayResult r = rayCast(c, end);
  if (r.kind == HitKind::Nothing) return path;
  path.hit = true;
  path.to = r.point;
  path.kind = r.kind;
  path.index = r.index;
  if (r.kind != HitKind::Pocket) {
    path.bounce = true;
    const double dn = r.direction.x * r.normal.x + r.direction.y * r.normal.y;
    // Mirrors the direction at the surface: d − 2 (d · n) n. For d = (1, 0) and n = (−1, 0), dn is
    // −1 and the result is (−1, 0), straight back.
    Point d{r.direction.x - 2 * dn * r.normal.x, r.direction.y - 2 * dn * r.normal.y};
    const double len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len > 0) d = {d.x / len, d.y / len};
    path.bounceEnd = {r.point.x + kBounceLineLength * d.x, r.point.y + kBounceLineLength * d.y};
  }
  return path;
}

void ProTable::putOnTable(Ball& b, Point at) {
  b.where = Where::OnTable;
  b.restingAt = at;
  sim_.place(b.slot, layout_.frame.toMetres(at));
}

// Must run while where is still OnTable: afterwards positionOf would return the old restingAt
// instead of the live spot. Setting where is left to the caller.
void ProTable::takeOff(Ball& b) {
  b.restingAt = positionOf(b);
  sim_.remove(b.slot);
}

void ProTable::startBallInHand() {
  Ball* cue = findBall(kCueBall);
  if (cue == nullptr) return;
  // Read before findingPlace_ is set, or positionOf would answer with the old placing_.
  placing_ = positionOf(*cue);
  if (cue->where == Where::OnTable) takeOff(*cue);
  cue->where = Where::Pocketed;
  findingPlace_ = true;
  placementTest();
}

void ProTable::moveCueBall(std::optional<double> dx, std::optional<double> dy) {
  if (!findingPlace_ || findBall(kCueBall) == nullptr) return;
  placing_ = game::table::moveCueBall(placing_, dx, dy, geometry_.placement);
  placementTest();
}

Rect ProTable::placeRect() const { return game::table::placeRect(placing_, geometry_.ballSpan); }

// Compares boxes, edges included. With s = 1 the rectangle reaches 20 and a ball 17, so a ball 30
// away on both axes refuses the spot, although the centres are 42.4 apart and touching takes 34.
void ProTable::placementTest() {
  const Rect r = placeRect();
  const double R = geometry_.ballRadius;
  canPlace_ = true;
  for (const Ball& b : balls_) {
    if (b.index == kCueBall || b.where != Where::OnTable) continue;
    const Point c = positionOf(b);
    if (c.x + R >= r.min.x && c.x - R <= r.max.x && c.y + R >= r.min.y && c.y - R <= r.max.y) {
      canPlace_ = false;
      return;
    }
  }
}

bool ProTable::confirmPlacement() {
  Ball* cue = findBall(kCueBall);
  if (!findingPlace_ || cue == nullptr) return false;
  // Tested again because balls can have been moved since the last move or step.
  placementTest();
  if (!canPlace_) return false;
  findingPlace_ = false;
  putOnTable(*cue, placing_);
  return true;
}

void ProTable::releaseCueBallAt(Point at) {
  Ball* cue = findBall(kCueBall);
  if (cue == nullptr) return;
  placing_ = at;
  findingPlace_ = false;
  canPlace_ = true;
  putOnTable(*cue, at);
}

// In hand only the spot being tried moves and the cue ball stays off the table; otherwise the ball
// goes onto the cloth, even from a pocket.
void ProTable::placeCueBall(Point at) {
  Ball* cue = findBall(kCueBall);
  if (cue == nullptr) return;
  if (findingPlace_) {
    placing_ = at;
    cue->restingAt = at;
    placementTest();
    return;
  }
  putOnTable(*cue, at);
}

void ProTable::respotCueBall() {
  placeCueBall(geometry_.cueStart);
  if (Ball* cue = findBall(kCueBall)) cue->hasTouched = false;
}

void ProTable::setBallPosition(int index, Point at) {
  if (index == kCueBall) {
    placeCueBall(at);
    return;
  }
  Ball* b = findBall(index);
  if (b == nullptr) return;
  // A ball off the table only remembers the spot; setBallInPlay uses it when the ball returns.
  if (b->where == Where::OnTable)
    putOnTable(*b, at);
  else
    b->restingAt = at;
}

void ProTable::setBallInPlay(int index, bool inPlay) {
  Ball* b = index == kCueBall ? nullptr : findBall(index);
  if (b == nullptr) return;
  // Stops a running fade at once, so its BallSunk is not sent.
  b->fading = false;
  b->hasTouched = !inPlay;
  if (inPlay) {
    if (b->where != Where::OnTable) putOnTable(*b, b->restingAt);
  } else {
    if (b->where == Where::OnTable) takeOff(*b);
    b->where = Where::Gone;
  }
}

// The whole ball must fit between the cushion faces, not just its centre.
bool ProTable::onCloth(Point at) const {
  const Vec2 p = layout_.frame.toMetres(at);
  const double R = layout_.ballRadius;
  return std::abs(p.x) <= layout_.layout.halfLength - R && std::abs(p.y) <= layout_.layout.halfWidth - R;
}

// Each check comes before the first change, so a refused placement alters nothing. The cue ball
// may be pocketed or in hand; other balls must already be on the table.
Outcome ProTable::placeBall(int index, Point at) {
  const Ball* b = findBall(index);
  if (b == nullptr || (index != kCueBall && b->where != Where::OnTable))
    return {false, "place refused: ball " + std::to_string(index) + " is not on the table"};
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) return {false, "place refused: the spot is not a finite point"};
  if (sim_.moving()) return {false, "place refused: the balls are still moving"};
  if (!onCloth(at)) return {false, "place refused: the spot is off the cloth"};
  const Vec2 p = layout_.frame.toMetres(at);
  const double R = layout_.ballRadius;
  for (const Ball& o : balls_) {
    if (o.index == index || o.where != Where::OnTable) continue;
    if (o.index == kCueBall && findingPlace_) continue;
    const Vec2 q = sim_.at(o.slot).position;
    // Measures centre to centre, unlike placementTest, so diagonal neighbours that do not touch
    // are accepted.
    if (pro::norm(q - p) < 2 * R) return {false, "place refused: the spot overlaps ball " + std::to_string(o.index)};
  }
  if (index == kCueBall && findingPlace_)
    releaseCueBallAt(at);
  else if (index == kCueBall)
    putOnTable(*findBall(kCueBall), at);
  else
    setBallPosition(index, at);
  return {};
}

}  // namespace game::table
