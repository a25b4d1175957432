/*
 * Checks the physics world that wraps Box2D: unit conversion, sleep, ray and region queries,
 * collision delivery, links to outside objects and repeatable results. Callers speak in content
 * units and degrees, and the world divides by its scale, 60 units per metre here, to reach Box2D's
 * metres and radians. The usual course is to start the world, create bodies from the small
 * definition helpers and call step() for each 1/60 s. Collisions found in a step are queued and
 * reach listeners only through dispatchCollisions(), when the world may be changed again.
 */
#include "engine/physics/world.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace engine::physics;

namespace {

// Stands in for a display object: a pose and a liveness token.
struct FakeObject {
  Pose pose;
  // Resetting this token marks the object as dead; the next step() then removes the linked body.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  int writes = 0;

  // The callbacks hold this object's address, so it must stay in place as long as the world may
  // call them.
  ObjectLink link() {
    ObjectLink l;
    l.read = [this] { return pose; };
    l.write = [this](const Pose& p) {
      pose = p;
      ++writes;
    };
    l.liveness = alive;
    l.hasLiveness = true;
    return l;
  }
};

// The damping of 0.7 and density of 0.8 feed the worked speeds and sleep times below, so a change
// here means new expected numbers there.
BodyDef ballDef(double x, double y, double radius = 8.5) {
  BodyDef d;
  d.type = BodyType::Dynamic;
  d.pose = {x, y, 0};
  ShapeDef s = ShapeDef::circle(radius);
  s.density = 0.8;
  s.friction = 0.5;
  s.bounce = 0.7;
  d.shapes.push_back(s);
  d.linearDamping = 0.7;
  d.angularDamping = 2;
  d.bullet = true;
  return d;
}

BodyDef sensorDef(double x, double y, double radius) {
  BodyDef d;
  d.type = BodyType::Static;
  d.pose = {x, y, 0};
  ShapeDef s = ShapeDef::circle(radius);
  s.sensor = true;
  d.shapes.push_back(s);
  return d;
}

BodyDef wallDef(double x0, double y0, double x1, double y1) {
  BodyDef d;
  d.type = BodyType::Static;
  d.shapes.push_back(ShapeDef::polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}));
  return d;
}

double speed(const Body* b) {
  const Vec2 v = b->linearVelocity();
  return std::hypot(v.x, v.y);
}

}  // namespace

TEST(PhysicsUnits, CueForceGivesNineMetresPerSecondAndActsOneStepOnly) {
  World w;
  w.start();
  Body* ball = w.createBody(ballDef(100, 100));
  ball->applyForce({28, 0}, {100, 100});
  w.step();

  // m = 0.8 * pi * (8.5 / 60)^2 kg; the impulse 28 N * 1/60 s gives 9.24 m/s,
  // Box2D's damping divides by (1 + h * 0.7).
  const double r = 8.5 / 60.0;
  const double m = 0.8 * std::numbers::pi * r * r;
  const double damp = 1.0 / (1.0 + 0.7 / 60.0);
  // With m about 0.0504 kg, 28/60 N s gives 9.25 m/s; damping by 0.9885 leaves 9.145 m/s, and 60
  // units per metre make it 548.7 units/s.
  const double expected = 28.0 / 60.0 / m * damp * 60.0;
  EXPECT_NEAR(ball->mass(), m, 1e-5);
  EXPECT_NEAR(speed(ball), expected, 0.05);
  EXPECT_NEAR(speed(ball), 549.0, 1.0);
  EXPECT_NEAR(speed(ball) / 60.0, 9.15, 0.02);
  EXPECT_NEAR(ball->linearVelocity().y, 0.0, 1e-9);

  // The force is gone in the next step: only damping acts.
  const double v1 = speed(ball);
  w.step();
  EXPECT_NEAR(speed(ball), v1 * damp, 0.01);
  // The ball moved right by about v * dt each step (units/s).
  EXPECT_GT(ball->pose().x, 100 + v1 / 60.0);
}

TEST(PhysicsUnits, VelocityAndAngleAreInContentUnitsAndDegrees) {
  World w;
  w.start();
  Body* b = w.createBody(ballDef(0, 0));
  b->setLinearVelocity({120, -60});
  EXPECT_NEAR(b->raw()->GetLinearVelocity().x, 2.0, 1e-6);
  EXPECT_NEAR(b->raw()->GetLinearVelocity().y, -1.0, 1e-6);
  b->setAngularVelocity(90);
  EXPECT_NEAR(b->raw()->GetAngularVelocity(), std::numbers::pi / 2, 1e-6);
  b->setPose({30, 60, 45});
  EXPECT_NEAR(b->raw()->GetPosition().x, 0.5, 1e-6);
  EXPECT_NEAR(b->raw()->GetPosition().y, 1.0, 1e-6);
  EXPECT_NEAR(b->pose().rotation, 45, 1e-4);
}

TEST(PhysicsSleep, DampedBallFallsAsleepAndInactiveCountsAsAsleep) {
  World w;
  w.start();
  Body* ball = w.createBody(ballDef(100, 100));
  ball->applyForce({28, 0}, {100, 100});
  int steps = 0;
  while (ball->isAwake() && steps < 60 * 60) {
    w.step();
    ++steps;
  }
  EXPECT_FALSE(ball->isAwake());
  // Exponential decay from ~9 m/s to Box2D's 0.01 m/s tolerance takes about
  // ln(900) / 0.7 = 9.7 s, then half a second below it.
  EXPECT_GT(steps, 60 * 8);
  EXPECT_LT(steps, 60 * 14);
  // Exactly zero, because Box2D clears the velocity when it puts a body to sleep.
  EXPECT_EQ(speed(ball), 0.0);

  Body* other = w.createBody(ballDef(300, 300));
  EXPECT_TRUE(other->isAwake());
  // An inactive body is not simulated; counting it as asleep lets a wait like the loop above
  // finish.
  other->setActive(false);
  EXPECT_FALSE(other->isAwake());
}

TEST(PhysicsRay, ShapeContainingStartIsSkippedOtherSensorIsHit) {
  World w;
  w.start();
  w.createBody(ballDef(100, 100));                       // the cue ball itself
  w.createBody(sensorDef(100, 100, 17));                 // its own aim sensor
  Body* target = w.createBody(sensorDef(200, 100, 17));  // another ball's aim sensor

  // The start lies inside the first two circles, and both are skipped. The target's near edge is
  // at 200 - 17 = 183, which is 83 of the ray's 500 units.
  auto hit = w.rayCast({100, 100}, {600, 100});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->body, target);
  EXPECT_NEAR(hit->point.x, 183, 1e-3);
  EXPECT_NEAR(hit->point.y, 100, 1e-3);
  EXPECT_NEAR(hit->normal.x, -1, 1e-5);
  EXPECT_NEAR(hit->fraction, 83.0 / 500.0, 1e-5);

  // Too short to reach it, or pointing away: nothing.
  EXPECT_FALSE(w.rayCast({100, 100}, {170, 100}).has_value());
  EXPECT_FALSE(w.rayCast({100, 100}, {-400, 100}).has_value());

  // A deactivated body is out of the world for queries.
  target->setActive(false);
  EXPECT_FALSE(w.rayCast({100, 100}, {600, 100}).has_value());
}

TEST(PhysicsRay, ClosestOfSeveralAndReflectionOffWall) {
  World w;
  w.start();
  w.createBody(wallDef(300, 0, 320, 600));
  Body* near = w.createBody(sensorDef(150, 300, 10));
  w.createBody(sensorDef(250, 300, 10));

  auto hit = w.rayCast({0, 300}, {500, 300});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->body, near);

  // 45 degrees down-right onto the wall's left face bounces down-left.
  auto wall = w.rayCast({100, 0}, {400, 300});
  ASSERT_TRUE(wall.has_value());
  EXPECT_NEAR(wall->point.x, 300, 1e-3);
  EXPECT_NEAR(wall->point.y, 200, 1e-3);
  // The direction (0.707, 0.707) meets a normal of (-1, 0), so only x changes sign; the result has
  // unit length.
  const Vec2 r = World::reflect(*wall);
  EXPECT_NEAR(r.x, -std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(r.y, std::sqrt(0.5), 1e-6);
}

TEST(PhysicsRegion, ComparesTightBoxesNotFattenedOnes) {
  World w;
  w.start();
  Body* ball = w.createBody(ballDef(100, 100));  // tight box 91.5 .. 108.5

  // 3 units right of the ball's box: Box2D's own broad phase says yes ...
  const Vec2 a{111.5, 95}, b{120, 105};
  struct Any : b2QueryCallback {
    int n = 0;
    bool ReportFixture(b2Fixture*) override {
      ++n;
      return true;
    }
  } fat;
  b2AABB box;
  box.lowerBound.Set(111.5f / 60, 95.0f / 60);
  box.upperBound.Set(120.0f / 60, 105.0f / 60);
  // Box2D widens its stored boxes by 0.1 m, here 6 units, so the ball's box reaches 114.5 and
  // covers 111.5.
  w.raw()->QueryAABB(&fat, box);
  ASSERT_EQ(fat.n, 1) << "broad phase should see the fattened box";
  // ... but the tight test does not.
  EXPECT_TRUE(w.queryRegion(a, b).empty());

  // Corners in any order; overlapping the box (not the circle) counts.
  const auto diag = w.queryRegion({108, 108}, {104, 104});
  ASSERT_EQ(diag.size(), 1u);
  EXPECT_EQ(diag[0], ball);

  ball->setActive(false);
  EXPECT_TRUE(w.queryRegion({90, 90}, {110, 110}).empty());
}

TEST(PhysicsCollisions, EventsQueuedDuringStepDispatchedAfterWithBothObjects) {
  World w;
  w.start();
  FakeObject oa, ob;
  oa.pose = {100, 100, 0};
  ob.pose = {140, 100, 0};
  BodyDef da = ballDef(0, 0);
  da.link = oa.link();
  da.link.handle = &oa;
  BodyDef db = ballDef(0, 0);
  db.link = ob.link();
  db.link.handle = &ob;
  Body* a = w.createBody(da);
  Body* b = w.createBody(db);
  // The edges are 40 - 17 = 23 units apart and close at about 5 units per step, so contact comes
  // well within 60 steps.
  a->setLinearVelocity({300, 0});

  std::vector<CollisionEvent> seen;
  // Starts as true, so false at the end proves that a handler ran outside the step; Box2D does not
  // let bodies be created or destroyed while it is locked.
  bool lockedInHandler = true;
  w.addCollisionListener([&](const CollisionEvent& e) {
    seen.push_back(e);
    lockedInHandler = w.raw()->IsLocked();
  });

  int steps = 0;
  while (w.pendingCollisions() == 0 && steps < 60) {
    w.step();
    ++steps;
    EXPECT_TRUE(seen.empty()) << "no event may be delivered inside the step";
  }
  ASSERT_GT(w.pendingCollisions(), 0u);
  EXPECT_TRUE(seen.empty());
  w.dispatchCollisions();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(lockedInHandler);
  EXPECT_STREQ(seen[0].phaseName(), "began");
  EXPECT_EQ(seen[0].other(a), b);
  const bool namesBoth = (seen[0].handleA == da.link.handle && seen[0].handleB == db.link.handle) ||
                         (seen[0].handleA == db.link.handle && seen[0].handleB == da.link.handle);
  EXPECT_TRUE(namesBoth);
  EXPECT_GT(seen[0].relativeSpeed, 200);
  EXPECT_EQ(w.pendingCollisions(), 0u);

  // They bounce apart: an "ended" event follows.
  for (int i = 0; i < 30; ++i) {
    w.step();
    w.dispatchCollisions();
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_STREQ(seen[1].phaseName(), "ended");
}

TEST(PhysicsCollisions, HandlerMayDestroyAndCreateBodies) {
  World w;
  w.start();
  Body* pocket = w.createBody(sensorDef(200, 100, 24));
  Body* ball = w.createBody(ballDef(100, 100));
  // This ball passes 30 units from the pocket's centre, within 24 + 8.5 = 32.5, so it touches as
  // well, and it stays clear of the first ball.
  Body* second = w.createBody(ballDef(100, 130));
  ball->setLinearVelocity({600, 0});
  second->setLinearVelocity({600, 0});
  int pocketed = 0;
  int perBody = 0;
  pocket->setCollisionListener([&](const CollisionEvent& e) {
    if (e.phase == CollisionPhase::Began) ++perBody;
  });
  w.addCollisionListener([&](const CollisionEvent& e) {
    if (e.phase != CollisionPhase::Began) return;
    Body* b = e.other(pocket);
    // Null means the pocket took no part, as when the two new balls touch at (500, 500).
    if (b == nullptr) return;
    ++pocketed;
    w.destroyBody(b);  // world changed from the handler
    w.createBody(ballDef(500, 500));
  });
  for (int i = 0; i < 60; ++i) {
    w.step();
    w.dispatchCollisions();
  }
  EXPECT_EQ(pocketed, 2);
  EXPECT_EQ(perBody, 2);
  // Pocket + two new balls; the "ended" events of the destroyed balls were dropped.
  EXPECT_EQ(w.bodyCount(), 3u);
}

TEST(PhysicsBinding, ObjectFollowsBodyMovedObjectMovesBodyDeadObjectDropsBody) {
  World w;
  w.start();
  FakeObject o;
  o.pose = {60, 60, 0};
  BodyDef d = ballDef(0, 0);
  d.link = o.link();
  Body* b = w.createBody(d);
  EXPECT_NEAR(b->pose().x, 60, 1e-4);  // starts where the object stands

  b->setLinearVelocity({60, 0});
  w.step();
  // 60 units/s moves 1 unit in a step; damping acts before the move, so the object lands at about
  // 60.988.
  EXPECT_NEAR(o.pose.x, 60 + 1.0 * (1.0 / (1.0 + 0.7 / 60)), 1e-3);

  // Game code moves the object: the body jumps there, velocity kept.
  o.pose = {300, 200, 90};
  // The step takes over the new pose before it moves the body, so x ends one step of travel past
  // 300.
  w.step();
  EXPECT_NEAR(b->pose().y, 200, 1e-3);
  EXPECT_NEAR(b->pose().x, 300 + 1.0 / 60 * speed(b), 0.05);
  EXPECT_NEAR(b->pose().rotation, 90, 1e-3);
  EXPECT_GT(speed(b), 50);

  // Paused: nothing moves, but a teleport still takes effect.
  w.pause();
  o.pose = {10, 10, 0};
  w.step();
  EXPECT_NEAR(b->pose().x, 10, 1e-4);
  w.step();
  EXPECT_NEAR(b->pose().x, 10, 1e-4);
  w.start();

  // The step below destroys the body, so b must not be used after it.
  o.alive.reset();
  w.step();
  EXPECT_EQ(w.bodyCount(), 0u);
}

TEST(PhysicsWorld, ScaleFixedWhileBodiesExistStopClearsAndBadShapesRefused) {
  World w;
  w.setScale(30);
  w.setScale(60);
  w.createBody(ballDef(0, 0));
  // Existing bodies hold metres worked out with the old scale, so a change now would shift them;
  // stop() removes them and frees the scale again.
  EXPECT_THROW(w.setScale(30), std::logic_error);
  w.stop();
  EXPECT_EQ(w.bodyCount(), 0u);
  EXPECT_FALSE(w.isRunning());
  w.setScale(30);

  BodyDef none;
  EXPECT_THROW(w.createBody(none), std::invalid_argument);
  BodyDef two;
  two.shapes.push_back(ShapeDef::polygon({{0, 0}, {1, 1}}));
  EXPECT_THROW(w.createBody(two), std::invalid_argument);
  BodyDef flat;
  flat.shapes.push_back(ShapeDef::polygon({{0, 0}, {10, 10}, {20, 20}}));
  EXPECT_THROW(w.createBody(flat), std::invalid_argument);
  EXPECT_EQ(w.bodyCount(), 0u);
}

TEST(PhysicsWorld, SameInputsSameResult) {
  auto run = [](double fy) {
    World w;
    w.start();
    w.createBody(wallDef(0, 0, 20, 400));
    w.createBody(wallDef(380, 0, 400, 400));
    std::vector<Body*> balls;
    // Neighbours are about 17.8 units apart with a diameter of 17, so they start close without
    // touching.
    for (int i = 0; i < 5; ++i) balls.push_back(w.createBody(ballDef(100 + i * 17.5, 200 + (i % 2) * 3)));
    // The first ball is driven left towards the wall; acting 5 units right of its centre, the
    // force's y part also gives spin.
    balls[0]->applyForce({-28, fy}, {105, 200});
    for (int i = 0; i < 300; ++i) w.step();
    std::vector<double> out;
    for (Body* b : balls) {
      out.push_back(b->pose().x);
      out.push_back(b->pose().y);
    }
    return std::make_pair(out, w.stateHash());
  };
  // The first two runs must match exactly, with no tolerance; the third differs by only 0.001 in
  // the force's y part.
  const auto a = run(3), b = run(3), c = run(3.001);
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
  EXPECT_NE(a.second, c.second) << "a slightly different shot gives a different world";
}
