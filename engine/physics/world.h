#pragma once
// Rigid-body world over Box2D 2.4, seen in content units.
//
// Box2D works in metres, kilograms and seconds. Everything this header takes
// or returns is in content units (60 per metre unless setScale says
// otherwise), degrees clockwise (y grows downwards, so Box2D's angle maps
// directly), newtons for forces and newton-seconds for impulses.
//
// The world steps a fixed 1/60 s with 8 velocity and 3 position iterations
// and no randomness, so the same calls give the same motion on every run.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/loop.h"

class b2World;
class b2Body;

namespace engine::physics {

struct Vec2 {
  double x = 0;
  double y = 0;
};

// A position and angle, as physics reads and writes them.
struct Pose {
  double x = 0;
  double y = 0;
  double rotation = 0;  // degrees clockwise
};

// How a body is tied to what it stands for (a sprite, say): the world knows
// it only as an opaque handle. The world writes the body's pose through
// `write` after every step; before the next step a pose from `read` that
// differs from the one last written (game code moved the object) teleports
// the body there. When the liveness token expires the body is destroyed
// before the next step.
struct ObjectLink {
  void* handle = nullptr;  // reported in events and queries; may be null
  std::function<Pose()> read;
  std::function<void(const Pose&)> write;
  std::weak_ptr<void> liveness;
  bool hasLiveness = false;  // an empty weak_ptr is also "expired"
  // Adds the handle's names (id, name, index ...) to the body's entry in describe().
  std::function<void(nlohmann::json&)> describe;
};

enum class BodyType { Static, Dynamic, Kinematic };

// One shape of a body. Positions are body-local content units.
struct ShapeDef {
  enum class Kind { Circle, Polygon };
  Kind kind = Kind::Circle;
  double radius = 0;           // circle radius, content units
  Vec2 centre;                 // circle centre, body-local
  std::vector<Vec2> vertices;  // convex polygon, 3..8 points, body-local
  double density = 1.0;        // kg per square metre
  double friction = 0.3;
  double bounce = 0.2;  // restitution
  // Contacts slower than this (content units/s) do not bounce; unset:
  // Box2D's own 1 m/s.
  std::optional<double> bounceThreshold;
  bool sensor = false;  // reports contacts, never pushes

  static ShapeDef circle(double radius, Vec2 centre = {});
  static ShapeDef polygon(std::vector<Vec2> vertices);
};

// Definition with defaults; pass to World::createBody.
struct BodyDef {
  BodyType type = BodyType::Dynamic;
  Pose pose;                     // initial position (content units) and angle
  std::vector<ShapeDef> shapes;  // at least one
  double linearDamping = 0;      // per second
  double angularDamping = 0;     // per second
  bool bullet = false;           // continuous collision against other moving bodies
  bool active = true;
  bool awake = true;
  bool fixedRotation = false;
  ObjectLink link;
};

class World;
struct CollisionEvent;

class Body {
 public:
  using Listener = std::function<void(const CollisionEvent&)>;

  World& world() const { return *world_; }
  void* handle() const { return link_.handle; }
  BodyType type() const { return type_; }
  std::uint64_t serial() const { return serial_; }  // creation order

  // Pose in content units / degrees clockwise. setPose teleports the body
  // and keeps its velocity.
  Pose pose() const;
  void setPose(const Pose& p);

  // Content units per second.
  Vec2 linearVelocity() const;
  void setLinearVelocity(Vec2 v);
  // Degrees per second, clockwise.
  double angularVelocity() const;
  void setAngularVelocity(double degPerSecond);

  // Force in newtons at a content point (world coordinates); it acts during
  // the next step only, the world clears it afterwards. Wakes the body.
  void applyForce(Vec2 forceNewtons, Vec2 point);
  // Impulse in newton-seconds at a content point. Wakes the body.
  void applyLinearImpulse(Vec2 impulse, Vec2 point);
  // Torque in newton-metres for the next step, clockwise positive.
  void applyTorque(double newtonMetres);

  double mass() const;  // kilograms

  double linearDamping() const;
  void setLinearDamping(double d);
  double angularDamping() const;
  void setAngularDamping(double d);

  bool isBullet() const;
  void setBullet(bool on);

  // An inactive body is out of the world: it does not collide, is not seen
  // by queries and never counts as awake.
  bool isActive() const;
  void setActive(bool on);

  bool isAwake() const;
  void setAwake(bool on);

  bool isSensor() const;    // true when every shape is a sensor
  void setSensor(bool on);  // all shapes

  // Called with each collision event that names this body, before the
  // world's listeners.
  void setCollisionListener(Listener l) { listener_ = std::move(l); }

  b2Body* raw() const { return body_; }
  // The object behind the body was removed.
  bool linkExpired() const { return link_.hasLiveness && link_.liveness.expired(); }

 private:
  friend class World;
  Body() = default;

  World* world_ = nullptr;
  b2Body* body_ = nullptr;
  BodyType type_ = BodyType::Dynamic;
  std::uint64_t serial_ = 0;
  ObjectLink link_;
  Pose written_;       // pose last written into the object (or read from it)
  bool dead_ = false;  // destroyed while events naming it were being dispatched
  Listener listener_;
};

enum class CollisionPhase { Began, Ended };

struct CollisionEvent {
  CollisionPhase phase = CollisionPhase::Began;
  Body* bodyA = nullptr;
  Body* bodyB = nullptr;
  void* handleA = nullptr;  // the bodies' link handles
  void* handleB = nullptr;
  int shapeA = 0;  // index into the body's shapes
  int shapeB = 0;
  // Speed of B relative to A when the contact began, content units per second.
  double relativeSpeed = 0;

  const char* phaseName() const { return phase == CollisionPhase::Began ? "began" : "ended"; }
  // The body of the pair that is not `self` (null if self is neither).
  Body* other(const Body* self) const;
};

// A touching pair about to be solved, as a bounce rule sees it.
struct ContactPoint {
  Body* bodyA = nullptr;
  Body* bodyB = nullptr;
  int shapeA = 0;
  int shapeB = 0;
  Vec2 normal;  // unit, from A towards B
  Vec2 point;   // content units
};

struct RayHit {
  Body* body = nullptr;
  void* handle = nullptr;
  int shape = 0;
  Vec2 point;           // content units
  Vec2 normal;          // unit, pointing out of the shape that was hit
  Vec2 direction;       // unit direction of the ray
  double fraction = 0;  // 0 at the start of the segment, 1 at its end
};

class World {
 public:
  static constexpr double kDefaultScale = 60.0;  // content units per metre
  static constexpr double kStep = 1.0 / 60.0;    // seconds
  static constexpr int kVelocityIterations = 8;
  static constexpr int kPositionIterations = 3;

  using ListenerId = int;
  using Listener = std::function<void(const CollisionEvent&)>;

  // With a loop, the world steps in its Physics stage and dispatches
  // contacts in its Collisions stage.
  explicit World(Loop* loop = nullptr);
  ~World();
  void attachTo(Loop& loop);
  void detach();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // start: the world steps every frame; pause: it keeps its bodies but does
  // not step; stop: every body is destroyed and the world stays still until
  // started again. Body pointers die with stop().
  void start();
  void pause();
  void stop();
  bool isRunning() const { return running_; }

  // Content units per metre. Only while the world holds no bodies.
  void setScale(double unitsPerMetre);
  double scale() const { return scale_; }

  // Metres per second squared.
  void setGravity(Vec2 g);
  Vec2 gravity() const;

  // Contacts between two dynamic bodies bounce at any speed above this
  // (content units/s), whatever their shapes say; unset: the shapes' own.
  void setDynamicBounceThreshold(std::optional<double> unitsPerSecond) { dynamicBounceThreshold_ = unitsPerSecond; }
  // Asked for every touching pair before each step solves it: a speed
  // (content units/s) under which that contact does not bounce this step,
  // or nothing to leave it to the shapes and the dynamic threshold.
  using BounceRule = std::function<std::optional<double>(const ContactPoint&)>;
  void setBounceRule(BounceRule rule) { bounceRule_ = std::move(rule); }

  Body* createBody(const BodyDef& def);
  // Destroys the body. Safe inside a collision listener; events still
  // queued for it are dropped. A body whose linked object was removed is
  // left out of events and queries at once and destroyed at the next step.
  void destroyBody(Body* body);
  // The body whose link carries `handle` (null for none or a null handle).
  Body* bodyOf(const void* handle) const;
  std::size_t bodyCount() const { return bodies_.size(); }
  // Every body in creation order.
  std::vector<Body*> bodies() const;

  // Physics stage: pulls moved objects in, steps once (if running), writes
  // poses out. Contacts of the step are queued, not dispatched.
  void step();
  // Collisions stage: hands the queued events to the listeners. Listeners
  // may create, destroy or change bodies.
  void dispatchCollisions();
  std::size_t pendingCollisions() const { return queue_.size(); }

  ListenerId addCollisionListener(Listener l);
  void removeCollisionListener(ListenerId id);

  // Closest shape met by the segment from -> to, sensors included. A shape
  // that contains `from` is not reported.
  std::optional<RayHit> rayCast(Vec2 from, Vec2 to) const;
  // Direction of the ray after bouncing at the hit: its component along the
  // normal reversed. Unit length.
  static Vec2 reflect(const RayHit& hit);
  // Bodies with a shape whose tight bounding box overlaps the rectangle
  // (corners in content units, any order), in creation order.
  std::vector<Body*> queryRegion(Vec2 corner1, Vec2 corner2) const;

  // FNV-1a over every body's exact position, angle, velocities and flags,
  // in creation order: equal hashes mean the same world, bit for bit.
  std::uint64_t stateHash() const;

  // Every body in creation order for the automation's dump: pose,
  // velocity, flags and what its link's describe adds.
  nlohmann::json describe() const;

  b2World* raw() const { return world_.get(); }

  // Conversions between content units and metres.
  double toMetres(double units) const { return units / scale_; }
  double toUnits(double metres) const { return metres * scale_; }

 private:
  class ContactQueue;
  friend class ContactQueue;
  friend class Body;

  void pullLinkedPoses();
  void pushPoses();
  void purgeEvents(const Body* body);
  void reallyDestroy(Body* body);

  Loop* loop_ = nullptr;
  Loop::HookId stepHook_ = 0;
  Loop::HookId collisionHook_ = 0;
  std::unique_ptr<b2World> world_;
  std::unique_ptr<ContactQueue> contacts_;
  std::vector<std::unique_ptr<Body>> bodies_;
  std::vector<CollisionEvent> queue_;
  std::vector<std::pair<ListenerId, Listener>> listeners_;
  ListenerId nextListener_ = 1;
  std::uint64_t nextSerial_ = 1;
  double scale_ = kDefaultScale;
  std::optional<double> dynamicBounceThreshold_;
  BounceRule bounceRule_;
  bool running_ = false;
  int dispatching_ = 0;
  std::vector<std::unique_ptr<Body>> doomedStore_;  // destroyed during dispatch, freed after it
};

}  // namespace engine::physics
