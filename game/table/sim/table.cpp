/*
 * Runs a pool table frame by frame on a physics world and turns what happens there into a queue of
 * events. setUp builds the bodies and records the role of each in idents_, which contacts, rays
 * and placement tests consult to learn what a body is. A strike puts a force on the cue ball,
 * hides the aim sensors and starts the rest watch; step then advances timers and world, onContact
 * queues events, and events() hands them over. Code that destroys a body must also drop its
 * idents_ entry. Until setUp has run there is no cue ball, and strikes are refused.
 */
#include "game/table/sim/table.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "game/shell/common.h"
#include "game/shell/constants.h"

namespace game::table {

using engine::physics::Body;
using engine::physics::CollisionEvent;
using engine::physics::CollisionPhase;
using engine::physics::Vec2;

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
// A fade of 200 ms ends on its 12th frame although 12 × (1000/60) rounds below 200.
constexpr double kSlackMs = 1e-6;

// A contact whose normal is within about a degree of the face's is on the
// face; one past its end (on the bevel or its corner) tilts away at once.
constexpr double kOnFaceCos = 0.9999;

// The straight inner face: an end cushion's vertices 1-2, a side cushion's 2-3.
Point innerFaceNormal(const Cushion& c, Point tableCentre) {
  const std::vector<Point> v = cushionWorldVertices(c);
  const Point a = c.kind == CushionKind::End ? v[1] : v[2];
  const Point b = c.kind == CushionKind::End ? v[2] : v[3];
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  // A perpendicular of the edge, turned round if it points away from the table's centre, so the
  // order of the vertices does not matter. For a face from (0, 0) to (10, 0) it is (0, 1); with
  // the centre at (5, -20) the dot product is -20 and it becomes (0, -1).
  Point n{-(b.y - a.y) / len, (b.x - a.x) / len};
  if ((tableCentre.x - a.x) * n.x + (tableCentre.y - a.y) * n.y < 0) n = {-n.x, -n.y};
  return n;
}

double speedOf(const Body* b) {
  const Vec2 v = b->linearVelocity();
  return game::getVelocity(v.x, v.y);
}

// Still at `at`: no motion carried over from before the move.
void putAtRest(Body* b, Point at) {
  b->setPose({at.x, at.y, 0});
  b->setLinearVelocity({0, 0});
  b->setAngularVelocity(0);
}

// FNV-1a over 64-bit values, lowest byte first. The bytes come from shifts, so the byte order of
// the machine plays no part, and the unsigned multiplication wraps by definition.
struct Fnv {
  std::uint64_t h = 1469598103934665603ull;
  void bytes(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xffu;
      h *= 1099511628211ull;
    }
  }
  void num(double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);  // the bits; the browser build's library has no bit_cast
    bytes(v);
  }
  void flag(bool b) { bytes(b ? 1 : 0); }
};

}  // namespace

Table::Table(TableGeometry geometry, TableOptions options) : geometry_(std::move(geometry)), options_(options) {
  world_ = std::make_unique<engine::physics::World>();
  configureWorld(*world_);
}

Table::~Table() = default;

// Computed from the frame count rather than summed, so rounding errors do not pile up over a long
// frame.
double Table::nowMs() const { return static_cast<double>(frame_) * kFrameMs; }

void Table::setUp(const TableSetup& setup) {
  setup_ = setup;
  // A fresh world every frame: Box2D's broad phase hands out proxy ids from
  // a free list, and reused ids would order the contacts differently, so a
  // replay in a reused world would not be bit-identical.
  world_ = std::make_unique<engine::physics::World>();
  // From here on the body pointers kept from the previous world are stale; cue_, objectBalls_ and
  // idents_ are all refilled below before anything looks a body up.
  configureWorld(*world_);
  if (setup.ballsBounceAtAnySpeed) world_->setDynamicBounceThreshold(kBounceThreshold);
  if (setup.cushionsBounceAtAnySpeed)
    world_->setBounceRule([this](const engine::physics::ContactPoint& c) { return cushionBounceThreshold(c); });
  world_->start();
  // The callbacks hold this, which stays valid because a Table can be neither copied nor moved.
  world_->addCollisionListener([this](const CollisionEvent& e) { onContact(e); });
  idents_.clear();
  objectBalls_.clear();
  events_.clear();
  hits_.clear();
  restWatch_ = RestWatch{};
  frame_ = 0;
  paused_ = false;
  sensorsHidden_ = false;
  findingPlace_ = false;
  canPlace_ = true;

  const double s = geometry_.tableScale;
  Point cueAt = setup.rack == RackKind::Level ? levelCueStart(geometry_, setup.level) : geometry_.cueStart;
  // An explicit spot in the set-up wins over both the level's start and the geometry's.
  if (setup.cueBall) cueAt = *setup.cueBall;
  cue_ = Ball{};
  cue_.index = kCueBall;
  cue_.name = "cueBall";
  // Bodies are created in a fixed order: cue ball, object balls, cushions, pockets, sensors.
  // Creation order decides the proxy ids, so changing it can change the order of contacts and with
  // it a replay.
  cue_.body = world_->createBody(ballBodyDef(cueAt, s, setup.ball));
  idents_[cue_.body] = {Role::CueBall, kCueBall};
  placing_ = cueAt;

  std::vector<BallSpot> spots;
  switch (setup.rack) {
    case RackKind::EightBall:
      spots = eightBallRack(geometry_);
      break;
    case RackKind::NineBall:
      spots = nineBallRack(geometry_);
      break;
    case RackKind::Level:
      spots = levelRack(geometry_, setup.level);
      break;
    case RackKind::Empty:
      spots = setup.spots;
      break;
  }
  // Numbers must be unique because findBall returns the first match, which would leave a second
  // ball with the same number out of reach. With 3, 5, 3 the third spot is compared with the first
  // and throws, before an object ball body is made.
  for (std::size_t i = 0; i < spots.size(); ++i) {
    const int n = spots[i].index;
    if (n < 1) throw std::invalid_argument("table set-up: ball number " + std::to_string(n) + " is not 1 or more");
    for (std::size_t j = 0; j < i; ++j)
      if (spots[j].index == n)
        throw std::invalid_argument("table set-up: ball number " + std::to_string(n) + " given twice");
  }
  for (const BallSpot& spot : spots) {
    Ball b;
    b.index = spot.index;
    b.name = spot.name;
    b.body = world_->createBody(ballBodyDef(spot.position, s, setup.ball));
    idents_[b.body] = {Role::ObjectBall, spot.index};
    objectBalls_.push_back(std::move(b));
  }

  faceNormals_.clear();
  for (std::size_t i = 0; i < geometry_.cushions.size(); ++i) {
    faceNormals_.push_back(innerFaceNormal(geometry_.cushions[i], geometry_.centre));
    Body* c = world_->createBody(cushionBodyDef(geometry_.cushions[i], setup.cushion));
    // Cushion numbers start at 1 while faceNormals_ starts at 0; cushionBounceThreshold subtracts
    // the 1 again, so the two must be filled in step.
    idents_[c] = {Role::Cushion, static_cast<int>(i) + 1};
  }
  for (const Pocket& p : geometry_.pockets) {
    Body* b = world_->createBody(pocketBodyDef(p));
    idents_[b] = {Role::Pocket, p.index};
  }
  for (Ball& b : objectBalls_) {
    const engine::physics::Pose at = b.body->pose();
    b.sensor = world_->createBody(aimSensorBodyDef({at.x, at.y}, s));
    idents_[b.sensor] = {Role::AimSensor, b.index};
  }
}

void Table::removeBalls() {
  // Takes the pointer by reference so that the owner's copy is nulled too. The idents_ entry goes
  // first, or a later body at the same address could be taken for this one.
  auto drop = [this](Body*& b) {
    if (b == nullptr) return;
    idents_.erase(b);
    world_->destroyBody(b);
    b = nullptr;
  };
  drop(cue_.body);
  for (Ball& b : objectBalls_) {
    drop(b.sensor);
    drop(b.body);
  }
  objectBalls_.clear();
  hits_.clear();
  findingPlace_ = false;
}

// The cue ball is found while it has a body, even in hand; an object ball is found even after it
// was sunk and deactivated. The pointer is good until objectBalls_ changes.
Table::Ball* Table::findBall(int index) {
  if (index == kCueBall) return cue_.body ? &cue_ : nullptr;
  for (Ball& b : objectBalls_)
    if (b.index == index) return &b;
  return nullptr;
}

const Table::Ball* Table::findBall(int index) const { return const_cast<Table*>(this)->findBall(index); }

void Table::push(TableEvent e) {
  // step raises frame_ before anything else, so events of the first step after setUp carry frame
  // 1.
  e.frame = frame_;
  events_.push_back(e);
}

TableEvents Table::events() {
  TableEvents out;
  // The swap empties the queue before the caller reads it. Events caused while the caller handles
  // this batch, such as the BallSinking of a sinkBall call, wait for the next call.
  out.swap(events_);
  return out;
}

StrikePlan Table::strike(double cueAngle, double power, double xOffsetPercent, double forceScale) {
  // A default plan has strikes false, which callers read as no shot. applyStrike repeats the test
  // because it can also be called directly with a ready plan.
  if (cue_.body == nullptr || findingPlace_ || !cue_.body->isActive()) return StrikePlan{};
  const engine::physics::Pose c = cue_.body->pose();
  StrikePlan plan = planStrike({c.x, c.y}, cueAngle, power, xOffsetPercent, geometry_.ballSpan, setup_.strikeArmExtra,
                               world_->scale(), game::MAX_FORCE * forceScale);
  applyStrike(plan);
  return plan;
}

bool Table::applyStrike(const StrikePlan& plan) {
  if (!plan.strikes || cue_.body == nullptr || findingPlace_ || !cue_.body->isActive()) return false;
  // The force goes through the centre and the off-centre part is the couple
  // it makes at P: the same motion as the force at P, but the spin comes out
  // identical to the last bit for every off-centre choice.
  const engine::physics::Pose c = cue_.body->pose();
  cue_.body->applyForce({plan.forceVector.x, plan.forceVector.y}, {c.x, c.y});
  if (plan.torque != 0) cue_.body->applyTorque(plan.torque);
  // Emptied here so that the first ball met in the new shot makes the size 1, which onContact
  // reports as first.
  hits_.clear();
  hideAimSensors();
  restWatch_.start();
  // Every shot counts its slow balls afresh, so what the table did before
  // (a watcher's settling steps, say) cannot change the shot.
  cue_.slowMs = 0;
  for (Ball& b : objectBalls_) b.slowMs = 0;
  return true;
}

bool Table::strikeWithForce(Point f) {
  StrikePlan plan;
  // Set by hand since planStrike is bypassed: there is no power to cancel the shot. The torque
  // stays 0, so the ball gets no spin from the strike.
  plan.strikes = true;
  plan.forceVector = f;
  plan.force = game::getVelocity(f.x, f.y);
  return applyStrike(plan);
}

bool Table::strikeAt(Point f, Point offset) {
  StrikePlan plan;
  plan.strikes = true;
  plan.forceVector = f;
  plan.force = game::getVelocity(f.x, f.y);
  // Newton-metres, clockwise positive with y down: offset × force.
  plan.torque = (offset.x * f.y - offset.y * f.x) / world_->scale();
  return applyStrike(plan);
}

StrikeOutcome Table::strikeCue(const CueStrike& s) { return strikeChecked(s, s.power); }

// A release past the slider's end strikes harder than full power here; the
// numbers are checked as if it were full power.
StrikeOutcome Table::strikeFromSlider(const CueStrike& s) {
  // Written as a negation so that NaN also takes the ordinary path, as infinity does, and the
  // check sees the real value. A power of 1.2 is checked as 1 but strikes with 1.2.
  if (!(s.power > 1) || !std::isfinite(s.power)) return strikeCue(s);
  CueStrike inRange = s;
  inRange.power = 1;
  return strikeChecked(inRange, s.power);
}

StrikeOutcome Table::strikeChecked(const CueStrike& checked, double power) {
  StrikeOutcome out;
  out.error = strikeInputError(checked);
  if (!out.error.empty()) return out;
  if (cue_.body == nullptr || findingPlace_ || !cue_.body->isActive()) {
    out.error = "strike refused: the cue ball is not on the table";
    return out;
  }
  out.plan = strike(checked.cueAngle, power, checked.offsetX, checked.forceScale);
  // A power at or below kCancelPower that passes the check is no error: the error stays empty and
  // struck is false.
  out.struck = out.plan.strikes;
  return out;
}

Outcome Table::placeBall(int index, Point at) {
  const Ball* b = findBall(index);
  // The cue ball may be inactive, because it can be moved while in hand; an object ball must still
  // be in play.
  if (b == nullptr || b->body == nullptr || (index != kCueBall && !b->body->isActive()))
    return {false, "place refused: ball " + std::to_string(index) + " is not on the table"};
  // This has to precede the range and overlap tests: comparisons with NaN are false, so such a
  // spot would pass them both.
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) return {false, "place refused: the spot is not a finite point"};
  const PlacementLimits& l = geometry_.placement;
  if (at.x < l.left || at.x > l.right || at.y < l.top || at.y > l.bottom)
    return {false, "place refused: the spot is off the cloth"};
  for (const BallState& o : balls()) {
    if (o.index == index || !o.active) continue;
    const double dx = o.position.x - at.x, dy = o.position.y - at.y;
    // Centres closer than two radii overlap, compared as squares. With a radius of 8 a distance of
    // 15 gives 225 < 256 and is refused, while exactly 16 just touches and is accepted. A fading
    // ball is still active and blocks the spot.
    if (dx * dx + dy * dy < 4 * geometry_.ballRadius * geometry_.ballRadius)
      return {false, "place refused: the spot overlaps ball " + std::to_string(o.index)};
  }
  setBallPosition(index, at);
  return {};
}

void Table::setPaused(bool paused) {
  // step returns at once on this flag, which is what holds the fades and the frame count.
  paused_ = paused;
  if (paused) {
    world_->pause();
    restWatch_.pause();
  } else {
    world_->start();
    restWatch_.resume();
  }
}

void Table::step() {
  if (paused_) return;
  ++frame_;
  // Timers run before the world steps, as in the engine's frame.
  for (Ball& b : objectBalls_) {
    if (!b.fading) continue;
    b.fadeLeftMs -= kFrameMs;
    if (b.fadeLeftMs > kSlackMs) continue;
    b.fading = false;
    // The ball leaves the world but stays in objectBalls_, so balls() still lists it, with active
    // false.
    b.body->setActive(false);
    b.body->setAwake(false);
    push({.kind = TableEventKind::BallSunk, .ball = b.index});
  }
  // The watch comes after the fades, so a ball taken out in this frame no longer delays the end of
  // the shot. The sensors are back in place before AtRest is queued, so whoever handles that event
  // can aim at once.
  if (restWatch_.advance(kFrameMs, [this] { return allAsleep(); })) {
    placeAimSensors();
    push({.kind = TableEventKind::AtRest});
  }
  world_->step();
  world_->dispatchCollisions();
  // Runs after the contacts so that it judges the velocities they left behind, such as the drift
  // of a pocketed ball.
  if (setup_.sleepSlowBalls) sleepSlowBalls();
  // Object balls may still roll while the cue ball is in hand, so the spot is tested again every
  // frame.
  if (findingPlace_) placementTest();
}

void Table::sleepSlowBalls() {
  // The count goes on while a ball sleeps: a neighbour still awake wakes
  // it through their contact, and it must go back to sleep at once, or two
  // touching balls would wake each other in turn for ever.
  auto watch = [](Ball& b) {
    // A ball out of the world loses its count, so one put back into play starts from zero.
    if (b.body == nullptr || !b.body->isActive()) {
      b.slowMs = 0;
      return;
    }
    const auto v = b.body->linearVelocity();
    if (v.x * v.x + v.y * v.y >= kSleepSpeed * kSleepSpeed) {
      b.slowMs = 0;
      return;
    }
    // The count stops at the limit, so a ball woken while still slow is put back to sleep in the
    // same pass. The slack absorbs rounding: a limit of 500 ms, say, would be met on the 30th slow
    // frame.
    if (b.slowMs + kSlackMs < kSleepAfterMs) b.slowMs += kFrameMs;
    if (b.slowMs + kSlackMs >= kSleepAfterMs && b.body->isAwake()) b.body->setAwake(false);
  };
  watch(cue_);
  for (Ball& b : objectBalls_) watch(b);
}

// The straight face bounces at any speed; the bevels at the pocket mouths
// (and the corners where they meet the face) keep the engine's 1 m/s, so a
// slow ball meeting a jaw loses the speed into it and slides along it into
// the pocket, while a fast one still rattles out. Every cushion contact gets
// its threshold each step: Box2D keeps the last one set on the contact, and a
// ball sliding off the face onto the bevel is the same contact.
std::optional<double> Table::cushionBounceThreshold(const engine::physics::ContactPoint& c) const {
  const auto ia = idents_.find(c.bodyA);
  const auto ib = idents_.find(c.bodyB);
  // No value means this rule has nothing to say about the pair.
  if (ia == idents_.end() || ib == idents_.end()) return std::nullopt;
  Point n{c.normal.x, c.normal.y};
  int cushion = 0;
  if (ia->second.role == Role::Cushion) {
    cushion = ia->second.index;
  } else if (ib->second.role == Role::Cushion) {
    cushion = ib->second.index;
    n = {-n.x, -n.y};  // from the cushion to the ball
  } else {
    return std::nullopt;
  }
  const Point face = faceNormals_[static_cast<std::size_t>(cushion - 1)];
  // Both vectors are unit length, so the dot product is the cosine between them. For a face normal
  // of (0, 1), a contact normal of (0.01, 0.99995) counts as on the face, while (0.02, 0.9998)
  // counts as bevel and gets the engine's threshold.
  return n.x * face.x + n.y * face.y > kOnFaceCos ? kBounceThreshold : kEngineBounceThreshold;
}

// Sorts a new contact by the roles of its two bodies and queues the matching events. The pair is
// first arranged so that a is the cue ball, or failing that an object ball, which leaves one order
// to handle below.
void Table::onContact(const CollisionEvent& e) {
  if (e.phase != CollisionPhase::Began) return;
  const auto ia = idents_.find(e.bodyA);
  const auto ib = idents_.find(e.bodyB);
  if (ia == idents_.end() || ib == idents_.end()) return;
  Ident a = ia->second, b = ib->second;
  Body* bodyA = e.bodyA;
  Body* bodyB = e.bodyB;
  // Aim sensors are aiming aids; touching one is no event.
  if (a.role == Role::AimSensor || b.role == Role::AimSensor) return;

  if (b.role == Role::CueBall) {
    // Identity and body are swapped together; the speed and velocity code below relies on bodyA
    // belonging to a.
    std::swap(a, b);
    std::swap(bodyA, bodyB);
  }
  if (a.role == Role::CueBall) {
    TableEvent touch{.kind = TableEventKind::CueBallContact, .other = b.role == Role::Cushion ? 0 : b.index};
    touch.with = b.role == Role::Pocket    ? ContactWith::Pocket
                 : b.role == Role::Cushion ? ContactWith::Cushion
                                           : ContactWith::Ball;
    touch.speed = e.relativeSpeed;
    push(touch);
    // With the cue ball in hand the contact is reported but has no consequences: no pocketing, no
    // hit, no cushion event.
    if (findingPlace_) return;
    if (b.role == Role::Pocket) {
      // Both values must be read before the lines below overwrite them: first depends on
      // hasTouched, and the speed would otherwise be that of the drift. Later pocket contacts
      // still queue an event, with first false.
      const bool first = !cue_.hasTouched;
      const double speed = speedOf(bodyA);
      if (first || setup_.repeatCuePocket) {
        // It drifts on, invisible, until it falls asleep; other balls
        // can still strike it.
        bodyA->setLinearVelocity({1, 1});
        bodyA->setAngularVelocity(setup_.cuePocketSpin);
      }
      cue_.hasTouched = true;
      push({.kind = TableEventKind::CueBallPocketed, .pocket = b.index, .speed = speed, .first = first});
    } else if (b.role == Role::ObjectBall) {
      // Added before the event is built, so a size of 1 marks the first hit. A ball met twice is
      // listed twice.
      hits_.push_back(b.index);
      push({.kind = TableEventKind::CueBallHit, .ball = b.index, .speed = e.relativeSpeed, .first = hits_.size() == 1});
    } else if (b.role == Role::Cushion) {
      push({.kind = TableEventKind::CushionHit, .ball = kCueBall, .speed = e.relativeSpeed});
    }
    return;
  }

  if (b.role == Role::ObjectBall) {
    std::swap(a, b);
    std::swap(bodyA, bodyB);
  }
  // What remains without an object ball is of no interest. Two object balls pass this test but
  // match neither branch below, so they queue nothing.
  if (a.role != Role::ObjectBall) return;
  if (b.role == Role::Pocket) {
    const double speed = speedOf(bodyA);
    push({.kind = TableEventKind::BallPocketed, .ball = a.index, .pocket = b.index, .speed = speed});
    const Ball* ball = findBall(a.index);
    // BallPocketed is already queued, so it precedes BallSinking. Without sinkOnPocket the ball
    // rolls on until someone calls sinkBall. A ball already sunk can report another pocket but is
    // not sunk again.
    if (options_.sinkOnPocket && ball != nullptr && !ball->hasTouched) sinkBall(a.index);
  } else if (b.role == Role::Cushion) {
    push({.kind = TableEventKind::CushionHit, .ball = a.index, .speed = e.relativeSpeed});
  }
}

// Returns 0 for the cue ball and for unknown numbers. The speed is taken before the drift replaces
// the velocity, and the early return on hasTouched keeps a second call from restarting the fade.
double Table::sinkBall(int index) {
  Ball* b = index == kCueBall ? nullptr : findBall(index);
  if (b == nullptr || b->body == nullptr) return 0;
  const double speed = speedOf(b->body);
  if (b->hasTouched) return speed;
  b->hasTouched = true;
  b->body->setLinearVelocity({setup_.sinkDrift.x, setup_.sinkDrift.y});
  b->fading = true;
  b->fadeLeftMs = kSinkFadeMs;
  push({.kind = TableEventKind::BallSinking, .ball = index, .speed = speed});
  return speed;
}

// Object balls need no null test: they are created with a body, and removeBalls empties the list
// when it destroys them.
bool Table::allAsleep() const {
  if (cue_.body != nullptr && cue_.body->isAwake()) return false;
  for (const Ball& b : objectBalls_)
    if (b.body->isAwake()) return false;
  return true;
}

BallState Table::stateOf(const Ball& b) const {
  BallState s;
  s.index = b.index;
  s.name = b.name;
  const engine::physics::Pose p = b.body->pose();
  const Vec2 v = b.body->linearVelocity();
  s.position = {p.x, p.y};
  s.angle = p.rotation;
  s.velocity = {v.x, v.y};
  s.angularVelocity = b.body->angularVelocity();
  s.active = b.body->isActive();
  s.awake = b.body->isAwake();
  s.hasTouched = b.hasTouched;
  s.fading = b.fading;
  return s;
}

std::vector<BallState> Table::balls() const {
  std::vector<BallState> out;
  out.reserve(objectBalls_.size() + 1);
  if (cue_.body != nullptr) out.push_back(stateOf(cue_));
  for (const Ball& b : objectBalls_) out.push_back(stateOf(b));
  return out;
}

std::optional<BallState> Table::ball(int index) const {
  const Ball* b = findBall(index);
  if (b == nullptr || b->body == nullptr) return std::nullopt;
  return stateOf(*b);
}

// The result depends on the order of balls(). Numbers go in bit for bit, so the smallest
// difference in a position shows. Fade time, slow count, rest watch and aim sensors are left out.
std::uint64_t Table::stateHash() const {
  Fnv h;
  for (const BallState& b : balls()) {
    h.bytes(static_cast<std::uint64_t>(b.index));
    h.num(b.position.x);
    h.num(b.position.y);
    h.num(b.angle);
    h.num(b.velocity.x);
    h.num(b.velocity.y);
    h.num(b.angularVelocity);
    h.flag(b.active);
    h.flag(b.awake);
    h.flag(b.hasTouched);
  }
  return h.h;
}

void Table::hideAimSensors() {
  const Point off = geometry_.offTable();
  // The sensors are moved away rather than destroyed, so they keep their idents_ entries and can
  // be brought back after the shot.
  for (Ball& b : objectBalls_)
    if (b.sensor != nullptr) b.sensor->setPose({off.x, off.y, 0});
  sensorsHidden_ = true;
}

void Table::placeAimSensors() {
  for (Ball& b : objectBalls_) {
    // The sensor of a ball out of play stays where it is, off the table once hideAimSensors or
    // setBallInPlay has put it there.
    if (b.sensor == nullptr || !b.body->isActive()) continue;
    const engine::physics::Pose p = b.body->pose();
    b.sensor->setPose({p.x, p.y, 0});
  }
  sensorsHidden_ = false;
}

void Table::removeAimSensors() {
  for (Ball& b : objectBalls_) {
    if (b.sensor == nullptr) continue;
    idents_.erase(b.sensor);
    world_->destroyBody(b.sensor);
    // The null makes hideAimSensors, placeAimSensors and removeBalls pass over this ball's sensor.
    b.sensor = nullptr;
  }
}

RayResult Table::rayCast(Point from, Point to) const {
  RayResult r;
  const auto hit = world_->rayCast({from.x, from.y}, {to.x, to.y});
  if (!hit) return r;
  const auto it = idents_.find(hit->body);
  if (it == idents_.end()) return r;
  switch (it->second.role) {
    case Role::CueBall:
      r.kind = HitKind::CueBall;
      break;
    case Role::ObjectBall:
      r.kind = HitKind::ObjectBall;
      break;
    case Role::Cushion:
      r.kind = HitKind::Cushion;
      break;
    case Role::Pocket:
      r.kind = HitKind::Pocket;
      break;
    case Role::AimSensor:
      r.kind = HitKind::AimSensor;
      break;
  }
  r.index = it->second.index;
  r.point = {hit->point.x, hit->point.y};
  r.normal = {hit->normal.x, hit->normal.y};
  r.direction = {hit->direction.x, hit->direction.y};
  return r;
}

AimPath Table::aimPath(double cueAngle, double length) const {
  AimPath path;
  if (cue_.body == nullptr) return path;
  const engine::physics::Pose c = cue_.body->pose();
  const double a = cueAngle * std::numbers::pi / 180;
  path.from = {c.x, c.y};
  // The path runs away from the stick: a cueAngle of 0 puts the end at c.x - length, straight to
  // the left.
  const Point end{c.x - length * std::cos(a), c.y - length * std::sin(a)};
  const RayResult r = rayCast(path.from, end);
  if (r.kind == HitKind::Nothing) return path;
  path.hit = true;
  path.to = r.point;
  path.kind = r.kind;
  path.index = r.index;
  // A pocket ends the path; a cushion, ball or sensor adds a bounce line.
  if (r.kind != HitKind::Pocket) {
    path.bounce = true;
    // The ray's direction with its component along the normal reversed.
    const double dn = r.direction.x * r.normal.x + r.direction.y * r.normal.y;
    // Direction (0.6, 0.8) against normal (0, -1) gives dn = -0.8, and the result is (0.6, -0.8):
    // the part along the surface is kept and the part into it is turned back.
    Point d{r.direction.x - 2 * dn * r.normal.x, r.direction.y - 2 * dn * r.normal.y};
    const double len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len > 0) d = {d.x / len, d.y / len};
    path.bounceEnd = {r.point.x + kBounceLineLength * d.x, r.point.y + kBounceLineLength * d.y};
  }
  return path;
}

void Table::startBallInHand() {
  if (cue_.body == nullptr) return;
  const engine::physics::Pose p = cue_.body->pose();
  cue_.body->setActive(false);
  placing_ = {p.x, p.y};
  findingPlace_ = true;
  // Tested at once, so canPlace() is right before the first joystick move.
  placementTest();
}

void Table::moveCueBall(std::optional<double> dx, std::optional<double> dy) {
  if (!findingPlace_ || cue_.body == nullptr) return;
  // Each move builds on placing_ and not on the body, whose float position would feed rounding
  // back in. The full qualification is needed to reach the free function; the plain name would
  // find this method.
  placing_ = game::table::moveCueBall(placing_, dx, dy, geometry_.placement);
  cue_.body->setPose({placing_.x, placing_.y, 0});
  placementTest();
}

Rect Table::placeRect() const { return game::table::placeRect(placing_, geometry_.ballSpan); }

void Table::placementTest() {
  const Rect r = placeRect();
  canPlace_ = true;
  // Compares boxes, not circles, so a diagonal neighbour can block the spot although the balls
  // would not touch. One object ball is enough to decide.
  for (Body* b : world_->queryRegion({r.min.x, r.min.y}, {r.max.x, r.max.y})) {
    const auto it = idents_.find(b);
    // Pockets, cushions and aim sensors do not count.
    if (it != idents_.end() && it->second.role == Role::ObjectBall) {
      canPlace_ = false;
      return;
    }
  }
}

bool Table::canPlace() const { return canPlace_; }

bool Table::confirmPlacement() {
  if (!findingPlace_ || cue_.body == nullptr) return false;
  // Tested afresh because balls may have moved since the last test. On refusal the ball stays in
  // hand and the player can go on moving it.
  placementTest();
  if (!canPlace_) return false;
  putAtRest(cue_.body, placing_);
  cue_.body->setActive(true);
  findingPlace_ = false;
  return true;
}

// Works whether or not the ball was in hand, and ends that state without a placement test.
void Table::releaseCueBallAt(Point at) {
  if (cue_.body == nullptr) return;
  placing_ = at;
  putAtRest(cue_.body, at);
  cue_.body->setActive(true);
  findingPlace_ = false;
  canPlace_ = true;
}

void Table::placeCueBall(Point at) {
  if (cue_.body == nullptr) return;
  putAtRest(cue_.body, at);
  if (findingPlace_) {
    // Keeps the next joystick move starting from the new spot instead of the old one.
    placing_ = at;
    placementTest();
  }
}

void Table::setBallPosition(int index, Point at) {
  if (index == kCueBall) {
    placeCueBall(at);
    return;
  }
  Ball* b = findBall(index);
  if (b == nullptr) return;
  putAtRest(b->body, at);
  // While the sensors are hidden they must stay off the table; placeAimSensors brings this one to
  // its ball later.
  if (b->sensor != nullptr && !sensorsHidden_ && b->body->isActive()) b->sensor->setPose({at.x, at.y, 0});
}

void Table::setBallInPlay(int index, bool inPlay) {
  Ball* b = index == kCueBall ? nullptr : findBall(index);
  if (b == nullptr) return;
  // Stops a running fade, or step would later deactivate the ball and queue BallSunk. Position and
  // velocity are left alone, and a ball put back gets its sensor at the next placeAimSensors or
  // setBallPosition.
  b->fading = false;
  b->hasTouched = !inPlay;
  b->body->setActive(inPlay);
  if (!inPlay) {
    b->body->setAwake(false);
    if (b->sensor != nullptr) {
      const Point off = geometry_.offTable();
      b->sensor->setPose({off.x, off.y, 0});
    }
  }
}

}  // namespace game::table
