/*
 * Runs a Box2D simulation for callers that work in content units and degrees, and keeps bodies and
 * their linked display objects at the same pose. step() first takes over poses changed on the
 * objects, then, while running, advances Box2D and writes moved poses back; written_ remembers the
 * last pose both sides agreed on. Contacts reported by Box2D are queued in queue_ and reach the
 * listeners later, in dispatchCollisions(). Bodies belong to bodies_, but one destroyed while
 * listeners run is parked in doomedStore_ until the dispatch is over, because events in progress
 * still point at it.
 */
#include "engine/physics/world.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace engine::physics {

namespace {

// Multiply to turn Box2D's radians into degrees, divide to go back: 90 degrees / 57.2958 is about
// 1.5708 radians.
constexpr double kDegPerRad = 180.0 / std::numbers::pi;

// Box2D's user-data getters are non-const; reading them changes nothing.
Body* bodyFrom(const b2Fixture* f) {
  // createBody stores the address of the Body in the b2Body's user data; this cast is the way
  // back.
  return reinterpret_cast<Body*>(const_cast<b2Fixture*>(f)->GetBody()->GetUserData().pointer);
}

// The index is the shape's position in BodyDef::shapes, stored by createBody as the fixture's user
// data.
int shapeIndexOf(const b2Fixture* f) { return static_cast<int>(const_cast<b2Fixture*>(f)->GetUserData().pointer); }

// Twice the signed area; Box2D silently turns a degenerate polygon into a
// 2 m box, so such input is refused before it gets there.
double twiceArea(const std::vector<Vec2>& v) {
  // Sums the cross products of neighbouring vertices, the last one wrapping round to the first.
  // The triangle (0,0), (2,0), (0,2) gives 4 for an area of 2. The sign follows the winding, so
  // createBody compares the absolute value.
  double a = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const Vec2& p = v[i];
    const Vec2& q = v[(i + 1) % v.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a;
}

b2BodyType toB2(BodyType t) {
  switch (t) {
    case BodyType::Static:
      return b2_staticBody;
    case BodyType::Kinematic:
      return b2_kinematicBody;
    case BodyType::Dynamic:
      break;
  }
  return b2_dynamicBody;
}

// The object behind the body was removed; the body goes at the next step.
bool orphaned(const Body* b);

// Compares exactly, without a tolerance, so the smallest difference counts as a move.
bool samePose(const Pose& a, const Pose& b) { return a.x == b.x && a.y == b.y && a.rotation == b.rotation; }

}  // namespace

ShapeDef ShapeDef::circle(double radius, Vec2 centre) {
  ShapeDef s;
  s.kind = Kind::Circle;
  s.radius = radius;
  s.centre = centre;
  return s;
}

ShapeDef ShapeDef::polygon(std::vector<Vec2> vertices) {
  ShapeDef s;
  s.kind = Kind::Polygon;
  s.vertices = std::move(vertices);
  return s;
}

namespace {
bool orphaned(const Body* b) { return b->linkExpired(); }
}  // namespace

// Null when self took no part in the collision.
Body* CollisionEvent::other(const Body* self) const {
  if (self == bodyA) return bodyB;
  if (self == bodyB) return bodyA;
  return nullptr;
}

// Box2D calls these inside Step (and from DestroyBody / SetEnabled); the world
// must not change there, so each contact only becomes a queued event.
class World::ContactQueue : public b2ContactListener {
 public:
  explicit ContactQueue(World& w) : world_(w) {}

  void BeginContact(b2Contact* c) override { push(c, CollisionPhase::Began); }
  void EndContact(b2Contact* c) override { push(c, CollisionPhase::Ended); }
  void PreSolve(b2Contact* c, const b2Manifold*) override {
    // The bounce rule has priority. The general threshold for dynamic pairs is used when there is
    // no rule or the rule gives no value for this contact.
    if (world_.bounceRule_ && rule(c)) return;
    if (!world_.dynamicBounceThreshold_) return;
    if (c->GetFixtureA()->GetBody()->GetType() != b2_dynamicBody ||
        c->GetFixtureB()->GetBody()->GetType() != b2_dynamicBody)
      return;
    c->SetRestitutionThreshold(static_cast<float>(world_.toMetres(*world_.dynamicBounceThreshold_)));
  }

 private:
  bool rule(b2Contact* c) {
    const b2Fixture* fa = c->GetFixtureA();
    const b2Fixture* fb = c->GetFixtureB();
    ContactPoint p;
    p.bodyA = bodyFrom(fa);
    p.bodyB = bodyFrom(fb);
    if (p.bodyA == nullptr || p.bodyB == nullptr) return false;
    p.shapeA = shapeIndexOf(fa);
    p.shapeB = shapeIndexOf(fb);
    b2WorldManifold m;
    c->GetWorldManifold(&m);
    p.normal = {m.normal.x, m.normal.y};
    p.point = {world_.toUnits(m.points[0].x), world_.toUnits(m.points[0].y)};
    // The rule runs inside Box2D's step, so it must not create or destroy bodies: createBody and
    // destroyBody throw while the world is locked.
    const std::optional<double> threshold = world_.bounceRule_(p);
    if (!threshold) return false;
    // The threshold is the approach speed below which a contact does not bounce. Callers give it
    // in units per second and Box2D wants metres per second, hence the conversion.
    c->SetRestitutionThreshold(static_cast<float>(world_.toMetres(*threshold)));
    return true;
  }

  void push(b2Contact* c, CollisionPhase phase) {
    const b2Fixture* fa = c->GetFixtureA();
    const b2Fixture* fb = c->GetFixtureB();
    CollisionEvent e;
    e.phase = phase;
    e.bodyA = bodyFrom(fa);
    e.bodyB = bodyFrom(fb);
    if (e.bodyA == nullptr || e.bodyB == nullptr) return;
    e.handleA = e.bodyA->handle();
    e.handleB = e.bodyB->handle();
    e.shapeA = shapeIndexOf(fa);
    e.shapeB = shapeIndexOf(fb);
    if (phase == CollisionPhase::Began) {
      // Read when the contact begins, before the solver applies its bounce, so this is the speed
      // of the approach. It is the length of the full velocity difference, sliding included and
      // spin left out: (3,0) against (0,4) gives 5. Ended events keep the field's default.
      const b2Vec2 dv = fb->GetBody()->GetLinearVelocity() - fa->GetBody()->GetLinearVelocity();
      e.relativeSpeed = world_.toUnits(dv.Length());
    }
    world_.queue_.push_back(e);
  }

  World& world_;
};

// ---- Body ----

Pose Body::pose() const {
  const b2Vec2 p = body_->GetPosition();
  return {world_->toUnits(p.x), world_->toUnits(p.y), body_->GetAngle() * kDegPerRad};
}

void Body::setPose(const Pose& p) {
  // Moves the body at once without touching its velocity, so a moving body carries on from the new
  // place.
  body_->SetTransform(b2Vec2(static_cast<float>(world_->toMetres(p.x)), static_cast<float>(world_->toMetres(p.y))),
                      static_cast<float>(p.rotation / kDegPerRad));
}

Vec2 Body::linearVelocity() const {
  const b2Vec2 v = body_->GetLinearVelocity();
  return {world_->toUnits(v.x), world_->toUnits(v.y)};
}

void Body::setLinearVelocity(Vec2 v) {
  body_->SetLinearVelocity(
      b2Vec2(static_cast<float>(world_->toMetres(v.x)), static_cast<float>(world_->toMetres(v.y))));
}

double Body::angularVelocity() const { return body_->GetAngularVelocity() * kDegPerRad; }

void Body::setAngularVelocity(double degPerSecond) {
  body_->SetAngularVelocity(static_cast<float>(degPerSecond / kDegPerRad));
}

void Body::applyForce(Vec2 f, Vec2 point) {
  // The force is handed to Box2D as it is; the scale applies to the point alone. The final true
  // wakes a sleeping body, which would otherwise ignore the force.
  body_->ApplyForce(
      b2Vec2(static_cast<float>(f.x), static_cast<float>(f.y)),
      b2Vec2(static_cast<float>(world_->toMetres(point.x)), static_cast<float>(world_->toMetres(point.y))), true);
}

void Body::applyLinearImpulse(Vec2 j, Vec2 point) {
  body_->ApplyLinearImpulse(
      b2Vec2(static_cast<float>(j.x), static_cast<float>(j.y)),
      b2Vec2(static_cast<float>(world_->toMetres(point.x)), static_cast<float>(world_->toMetres(point.y))), true);
}

void Body::applyTorque(double nm) { body_->ApplyTorque(static_cast<float>(nm), true); }

double Body::mass() const { return body_->GetMass(); }
double Body::linearDamping() const { return body_->GetLinearDamping(); }
void Body::setLinearDamping(double d) { body_->SetLinearDamping(static_cast<float>(d)); }
double Body::angularDamping() const { return body_->GetAngularDamping(); }
void Body::setAngularDamping(double d) { body_->SetAngularDamping(static_cast<float>(d)); }
bool Body::isBullet() const { return body_->IsBullet(); }
void Body::setBullet(bool on) { body_->SetBullet(on); }
bool Body::isActive() const { return body_->IsEnabled(); }
void Body::setActive(bool on) { body_->SetEnabled(on); }
// A disabled body counts as asleep here, whatever Box2D's own awake flag says.
bool Body::isAwake() const { return body_->IsEnabled() && body_->IsAwake(); }
void Body::setAwake(bool on) { body_->SetAwake(on); }

// One solid shape is enough to make the answer false.
bool Body::isSensor() const {
  for (const b2Fixture* f = body_->GetFixtureList(); f != nullptr; f = f->GetNext())
    if (!f->IsSensor()) return false;
  return true;
}

void Body::setSensor(bool on) {
  // Overwrites the sensor setting that the shapes got from their ShapeDef, so a mix of solid and
  // sensor shapes is lost.
  for (b2Fixture* f = body_->GetFixtureList(); f != nullptr; f = f->GetNext()) f->SetSensor(on);
}

// ---- World ----

World::World(Loop* loop)
    : world_(std::make_unique<b2World>(b2Vec2(0.0f, 0.0f))), contacts_(std::make_unique<ContactQueue>(*this)) {
  // Box2D keeps a plain pointer to the listener; contacts_ owns it.
  world_->SetContactListener(contacts_.get());
  if (loop != nullptr) attachTo(*loop);
}

void World::attachTo(Loop& loop) {
  // Dropping earlier hooks first keeps a second attach from stepping the world twice a frame.
  detach();
  loop_ = &loop;
  stepHook_ = loop.addStageHook(FrameStage::Physics, [this](double) { step(); });
  collisionHook_ = loop.addStageHook(FrameStage::Collisions, [this](double) { dispatchCollisions(); });
}

void World::detach() {
  if (loop_ == nullptr) return;
  loop_->removeStageHook(stepHook_);
  loop_->removeStageHook(collisionHook_);
  loop_ = nullptr;
}

World::~World() {
  detach();
  // Destroying b2World fires no callbacks, but detach the listener anyway so
  // nothing can reach a half-destroyed queue.
  world_->SetContactListener(nullptr);
}

void World::start() { running_ = true; }
void World::pause() { running_ = false; }

void World::stop() {
  running_ = false;
  for (auto& b : bodies_) {
    world_->DestroyBody(b->body_);
    b->body_ = nullptr;
  }
  bodies_.clear();
  // Cleared after the bodies are destroyed, because DestroyBody may queue ended events that point
  // at bodies which no longer exist.
  queue_.clear();
}

void World::setScale(double unitsPerMetre) {
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(unitsPerMetre > 0)) throw std::invalid_argument("physics scale must be positive");
  // Existing bodies hold their positions and sizes in metres worked out with the old scale, so a
  // new one would make them jump and change size. Setting the same value again is allowed.
  if (!bodies_.empty() && unitsPerMetre != scale_)
    throw std::logic_error("physics scale can only change while the world has no bodies");
  scale_ = unitsPerMetre;
}

// Gravity is not scaled: it goes to Box2D in metres per second squared.
void World::setGravity(Vec2 g) { world_->SetGravity(b2Vec2(static_cast<float>(g.x), static_cast<float>(g.y))); }

Vec2 World::gravity() const {
  const b2Vec2 g = world_->GetGravity();
  return {g.x, g.y};
}

Body* World::createBody(const BodyDef& def) {
  if (def.shapes.empty()) throw std::invalid_argument("physics body needs at least one shape");
  if (world_->IsLocked()) throw std::logic_error("physics body created inside a world step");

  Pose start = def.pose;
  // A linked object's own pose replaces def.pose.
  if (def.link.read) start = def.link.read();

  b2BodyDef bd;
  bd.type = toB2(def.type);
  bd.position.Set(static_cast<float>(toMetres(start.x)), static_cast<float>(toMetres(start.y)));
  bd.angle = static_cast<float>(start.rotation / kDegPerRad);
  bd.linearDamping = static_cast<float>(def.linearDamping);
  bd.angularDamping = static_cast<float>(def.angularDamping);
  bd.bullet = def.bullet;
  bd.enabled = def.active;
  bd.awake = def.awake;
  bd.fixedRotation = def.fixedRotation;

  // The Body is allocated before the checks because its address goes into the definition. The
  // unique_ptr frees it again if a shape is refused.
  auto body = std::unique_ptr<Body>(new Body());
  bd.userData.pointer = reinterpret_cast<uintptr_t>(body.get());

  // Validate every shape before touching the world so a bad one leaves no trace.
  for (const ShapeDef& s : def.shapes) {
    if (s.kind == ShapeDef::Kind::Circle) {
      if (!(s.radius > 0)) throw std::invalid_argument("physics circle needs a positive radius");
    } else if (s.vertices.size() < 3 || s.vertices.size() > b2_maxPolygonVertices) {
      throw std::invalid_argument("physics polygon needs 3 to 8 vertices");
    } else if (std::abs(twiceArea(s.vertices)) < 1e-6) {
      throw std::invalid_argument("physics polygon is degenerate");
    }
  }

  b2Body* raw = world_->CreateBody(&bd);
  for (std::size_t i = 0; i < def.shapes.size(); ++i) {
    const ShapeDef& s = def.shapes[i];
    b2FixtureDef fd;
    fd.density = static_cast<float>(s.density);
    fd.friction = static_cast<float>(s.friction);
    fd.restitution = static_cast<float>(s.bounce);
    // Left alone when the shape gives no threshold, so that Box2D's default applies.
    if (s.bounceThreshold) fd.restitutionThreshold = static_cast<float>(toMetres(*s.bounceThreshold));
    fd.isSensor = s.sensor;
    fd.userData.pointer = i;
    if (s.kind == ShapeDef::Kind::Circle) {
      b2CircleShape c;
      c.m_radius = static_cast<float>(toMetres(s.radius));
      c.m_p.Set(static_cast<float>(toMetres(s.centre.x)), static_cast<float>(toMetres(s.centre.y)));
      // Box2D clones the shape in CreateFixture, so pointing at a local variable is enough.
      fd.shape = &c;
      raw->CreateFixture(&fd);
    } else {
      b2Vec2 pts[b2_maxPolygonVertices];
      for (std::size_t k = 0; k < s.vertices.size(); ++k)
        pts[k].Set(static_cast<float>(toMetres(s.vertices[k].x)), static_cast<float>(toMetres(s.vertices[k].y)));
      b2PolygonShape p;
      p.Set(pts, static_cast<int32>(s.vertices.size()));
      fd.shape = &p;
      raw->CreateFixture(&fd);
    }
  }

  body->world_ = this;
  body->body_ = raw;
  body->type_ = def.type;
  body->serial_ = nextSerial_++;
  body->link_ = def.link;
  // pose() reads through world_ and body_, so both must be set by now. The result has been through
  // float metres and can differ slightly from start.
  body->written_ = body->pose();
  // What the object shows must be what the body holds (float rounding), or
  // the next step would take the rounding for a move.
  if (body->link_.write) body->link_.write(body->written_);
  Body* out = body.get();
  // New bodies are appended and removals keep the order, so bodies_ stays in creation order.
  bodies_.push_back(std::move(body));
  return out;
}

// Queued events hold plain Body pointers, which would dangle once b is freed.
void World::purgeEvents(const Body* b) {
  std::erase_if(queue_, [b](const CollisionEvent& e) { return e.bodyA == b || e.bodyB == b; });
}

void World::reallyDestroy(Body* b) {
  auto it = std::find_if(bodies_.begin(), bodies_.end(), [b](const auto& p) { return p.get() == b; });
  if (it == bodies_.end()) return;
  world_->DestroyBody(b->body_);  // may queue "ended" events naming b
  b->body_ = nullptr;
  purgeEvents(b);
  // dispatchCollisions has moved the current events out of queue_, beyond the reach of
  // purgeEvents. Keeping the Body alive and marked dead lets it recognise and skip those events.
  if (dispatching_ > 0) {
    b->dead_ = true;
    doomedStore_.push_back(std::move(*it));
  }
  bodies_.erase(it);
}

void World::destroyBody(Body* body) {
  // The dead_ test makes a second destroy of the same body during one dispatch harmless: it has
  // left bodies_ and its b2Body is gone.
  if (body == nullptr || body->dead_) return;
  if (world_->IsLocked()) throw std::logic_error("physics body destroyed inside a world step");
  reallyDestroy(body);
}

// If several bodies share a handle, the one created first is returned.
Body* World::bodyOf(const void* handle) const {
  if (handle == nullptr) return nullptr;
  for (const auto& b : bodies_)
    if (b->link_.handle == handle) return b.get();
  return nullptr;
}

// The list is a copy, so bodies may be created or destroyed while the caller walks it; pointers to
// destroyed ones must not be used any more.
std::vector<Body*> World::bodies() const {
  std::vector<Body*> out;
  out.reserve(bodies_.size());
  for (const auto& b : bodies_) out.push_back(b.get());
  return out;
}

void World::pullLinkedPoses() {
  // Expired bodies are collected first and destroyed after the loop, because reallyDestroy erases
  // from bodies_ and would invalidate the iteration.
  std::vector<Body*> expired;
  for (const auto& b : bodies_) {
    const ObjectLink& l = b->link_;
    // This test has to come before read(), which may refer to the object that has been freed.
    if (l.hasLiveness && l.liveness.expired()) {
      expired.push_back(b.get());
      continue;
    }
    if (!l.read) continue;
    const Pose now = l.read();
    // A difference means that someone moved the object since the last exchange, so the body is put
    // where the object is. Without a difference the body keeps its exact position and is not
    // disturbed.
    if (!samePose(now, b->written_)) {
      b->setPose(now);
      b->written_ = now;
    }
  }
  for (Body* b : expired) reallyDestroy(b);
}

void World::pushPoses() {
  for (const auto& b : bodies_) {
    // Step does not move static bodies, so they have nothing to write. An expired object must not
    // be written to; its body goes with the next pull.
    if (!b->link_.write || b->type_ == BodyType::Static || orphaned(b.get())) continue;
    const Pose p = b->pose();
    if (samePose(p, b->written_)) continue;
    b->link_.write(p);
    b->written_ = p;
  }
}

void World::step() {
  // Comes before the running_ test, so a paused world still follows moved objects and drops bodies
  // whose objects are gone.
  pullLinkedPoses();
  if (!running_) return;
  // Advances by kStep on each call; the time value passed to the stage hook is not used.
  world_->Step(static_cast<float>(kStep), kVelocityIterations, kPositionIterations);
  pushPoses();
}

void World::dispatchCollisions() {
  if (queue_.empty()) return;
  std::vector<CollisionEvent> events;
  // The swap leaves queue_ empty, so events caused by the listeners wait for the next dispatch and
  // do not extend this one.
  events.swap(queue_);
  // A counter and not a flag: if a listener starts another dispatch, the inner one must not free
  // bodies that the outer one still looks at.
  ++dispatching_;
  auto gone = [](const CollisionEvent& e) {
    return e.bodyA->dead_ || e.bodyB->dead_ || orphaned(e.bodyA) || orphaned(e.bodyB);
  };
  for (const CollisionEvent& e : events) {
    if (gone(e)) continue;
    if (e.bodyA->listener_) {
      auto l = e.bodyA->listener_;  // the listener may replace itself
      l(e);
    }
    // Asked again after a listener has run, since it may have destroyed either body or freed a
    // linked object.
    if (gone(e)) continue;
    if (e.bodyB->listener_) {
      auto l = e.bodyB->listener_;
      l(e);
    }
    // A copy, so listeners may add or remove listeners while we call them.
    const auto snapshot = listeners_;
    for (const auto& [id, l] : snapshot) {
      if (gone(e)) break;
      // The snapshot may still hold a listener that an earlier one has just removed; looking up
      // its id keeps it from being called. A listener added during this event is first called for
      // the next one.
      const bool stillThere =
          std::any_of(listeners_.begin(), listeners_.end(), [id = id](const auto& p) { return p.first == id; });
      if (stillThere) l(e);
    }
  }
  --dispatching_;
  if (dispatching_ == 0) doomedStore_.clear();
}

World::ListenerId World::addCollisionListener(Listener l) {
  const ListenerId id = nextListener_++;
  listeners_.emplace_back(id, std::move(l));
  return id;
}

// An id that is unknown or already removed changes nothing.
void World::removeCollisionListener(ListenerId id) {
  std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
}

std::optional<RayHit> World::rayCast(Vec2 from, Vec2 to) const {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  const double len = std::sqrt(dx * dx + dy * dy);
  // A ray without length has no direction, and dividing by len further down would fail. The
  // negated test catches NaN as well.
  if (!(len > 0)) return std::nullopt;

  struct Closest : b2RayCastCallback {
    const b2Fixture* fixture = nullptr;
    b2Vec2 point{0, 0};
    b2Vec2 normal{0, 0};
    float fraction = 1;
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float frac) override {
      if (orphaned(bodyFrom(f))) return -1;  // ignore, keep the ray as it is
      fixture = f;
      point = p;
      normal = n;
      fraction = frac;
      return frac;  // clip the ray: only something nearer can follow
    }
  } cb;
  const b2Vec2 p1(static_cast<float>(toMetres(from.x)), static_cast<float>(toMetres(from.y)));
  const b2Vec2 p2(static_cast<float>(toMetres(to.x)), static_cast<float>(toMetres(to.y)));
  // Two points that differ as doubles can become the same float: at a scale of 1, 16777216 and
  // 16777217 do. Box2D requires a ray with some length.
  if ((p2 - p1).LengthSquared() <= 0.0f) return std::nullopt;
  world_->RayCast(&cb, p1, p2);
  if (cb.fixture == nullptr) return std::nullopt;

  RayHit hit;
  hit.body = bodyFrom(cb.fixture);
  hit.handle = hit.body->handle();
  hit.shape = shapeIndexOf(cb.fixture);
  hit.point = {toUnits(cb.point.x), toUnits(cb.point.y)};
  hit.normal = {cb.normal.x, cb.normal.y};
  hit.direction = {dx / len, dy / len};
  // The fraction runs along the ray from its start: 0.25 on a ray of 200 units is a hit 50 units
  // away.
  hit.fraction = cb.fraction;
  return hit;
}

Vec2 World::reflect(const RayHit& hit) {
  const Vec2 d = hit.direction;
  const Vec2 n = hit.normal;
  const double dn = d.x * n.x + d.y * n.y;
  // Turns round the part of the direction that runs along the normal. With d = (0.6, 0.8) and n =
  // (0, -1), dn is -0.8 and r becomes (0.6, -0.8). The normal comes from floats and may not be
  // exactly one long, so the result is normalised afterwards.
  Vec2 r{d.x - 2 * dn * n.x, d.y - 2 * dn * n.y};
  const double len = std::sqrt(r.x * r.x + r.y * r.y);
  if (len > 0) {
    r.x /= len;
    r.y /= len;
  }
  return r;
}

std::vector<Body*> World::queryRegion(Vec2 c1, Vec2 c2) const {
  b2AABB box;
  // Taking minimum and maximum on each axis lets the caller pass any two opposite corners.
  box.lowerBound.Set(static_cast<float>(toMetres(std::min(c1.x, c2.x))),
                     static_cast<float>(toMetres(std::min(c1.y, c2.y))));
  box.upperBound.Set(static_cast<float>(toMetres(std::max(c1.x, c2.x))),
                     static_cast<float>(toMetres(std::max(c1.y, c2.y))));

  // The broad phase answers with fattened boxes (0.1 m bigger on every
  // side, more than a ball); test each candidate's tight box ourselves.
  struct Tight : b2QueryCallback {
    b2AABB box;
    std::vector<Body*> found;
    bool ReportFixture(b2Fixture* f) override {
      Body* b = bodyFrom(f);
      // A body with several shapes is listed once. Returning true tells Box2D to go on with the
      // next candidate.
      if (orphaned(b) || std::find(found.begin(), found.end(), b) != found.end()) return true;
      const b2Shape* shape = f->GetShape();
      for (int32 child = 0; child < shape->GetChildCount(); ++child) {
        b2AABB tight;
        shape->ComputeAABB(&tight, f->GetBody()->GetTransform(), child);
        // Compares box with box, so a round or tilted shape is also found when just the empty
        // corner of its bounding box reaches into the region.
        if (b2TestOverlap(tight, box)) {
          found.push_back(b);
          break;
        }
      }
      return true;
    }
  } cb;
  cb.box = box;
  world_->QueryAABB(&cb, box);
  // Box2D reports candidates in the order of its internal tree; sorting by serial gives creation
  // order, which does not depend on where the bodies are.
  std::sort(cb.found.begin(), cb.found.end(), [](const Body* a, const Body* b) { return a->serial() < b->serial(); });
  return cb.found;
}

// Digests the motion state of the bodies in creation order, so two worlds match only if their
// bodies were made in the same order. Shapes, links and listeners are left out.
std::uint64_t World::stateHash() const {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  };
  for (const auto& b : bodies_) {
    const b2Body* r = b->body_;
    // Takes Box2D's own floats, not converted units, and hashes their bytes, so the smallest drift
    // changes the result and 0 differs from -0.
    const float f[6] = {r->GetPosition().x,       r->GetPosition().y,       r->GetAngle(),
                        r->GetLinearVelocity().x, r->GetLinearVelocity().y, r->GetAngularVelocity()};
    mix(f, sizeof f);
    // Packs both switches into one byte: awake and enabled gives 3, asleep but enabled gives 2.
    const unsigned char flags = static_cast<unsigned char>((r->IsAwake() ? 1 : 0) | (r->IsEnabled() ? 2 : 0));
    mix(&flags, 1);
  }
  return h;
}

nlohmann::json World::describe() const {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& b : bodies_) {
    if (b->linkExpired()) continue;
    const Pose p = b->pose();
    const Vec2 v = b->linearVelocity();
    nlohmann::json j = {{"x", p.x},
                        {"y", p.y},
                        {"rotation", p.rotation},
                        {"vx", v.x},
                        {"vy", v.y},
                        {"awake", b->isAwake()},
                        {"active", b->isActive()},
                        {"type", b->type() == BodyType::Static      ? "static"
                                 : b->type() == BodyType::Kinematic ? "kinematic"
                                                                    : "dynamic"}};
    // Runs after the body's own keys are filled in, and not for a link without a handle.
    if (b->link_.handle != nullptr && b->link_.describe) b->link_.describe(j);
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace engine::physics
