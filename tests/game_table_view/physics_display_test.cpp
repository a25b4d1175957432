/*
 * Ties physics bodies to display objects and checks what passes between them. createBodyFor links
 * a body to its sprite; poses then flow from body to sprite and, when the sprite is moved, back
 * again, while contacts reach listeners as events whose handles lead back to the sprites. The
 * first test hands the world to a Loop, whose frames step it and deliver contacts. The second has
 * no loop, so it calls step, which queues contacts, and then dispatchCollisions, which delivers
 * them.
 */
#include "engine/core/loop.h"
#include "engine/display/group.h"
#include "game/table/view/display_link.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace engine::physics;
using game::createBodyFor;
using game::displayObjectOf;

namespace {

// With a radius of 8.5, two of these touch when their centres are 17 apart. The tests count on
// that: 60 apart starts clear, 16 apart starts overlapping.
BodyDef ball() {
  BodyDef d;
  ShapeDef s = ShapeDef::circle(8.5);
  s.density = 0.8;
  s.bounce = 0.7;
  d.shapes.push_back(s);
  d.linearDamping = 0.7;
  d.angularDamping = 2;
  return d;
}

}  // namespace

TEST(PhysicsDisplay, LoopStepsBodiesAndDispatchesContactsInTheirStages) {
  Loop loop;
  World world(&loop);
  world.start();
  Group layer;
  DisplayObject* cue = layer.make<DisplayObject>();
  DisplayObject* target = layer.make<DisplayObject>();
  cue->name = "cueBall";
  target->name = "solid";
  cue->setPosition(100, 100);
  target->setPosition(160, 100);
  Body* cueBody = createBodyFor(world, *cue, ball());
  createBodyFor(world, *target, ball());
  EXPECT_EQ(world.bodyOf(cue), cueBody);

  std::vector<std::string> order;
  loop.addStageHook(FrameStage::EnterFrame, [&](double) { order.push_back("enterFrame"); });
  loop.addStageHook(FrameStage::Network, [&](double) { order.push_back("network"); });
  std::vector<std::string> hits;
  world.addCollisionListener([&](const CollisionEvent& e) {
    order.push_back("collision");
    hits.push_back(std::string(e.phaseName()) + ":" + displayObjectOf(e.handleA)->name + "+" +
                   displayObjectOf(e.handleB)->name);
  });

  // The force acts at the body's own position, so it has no lever arm and drives the cue ball
  // straight along +x.
  cueBody->applyForce({28, 0}, {100, 100});
  loop.runFrame();
  EXPECT_GT(cue->x(), 105);  // the sprite follows its body
  // Stops at the frame of the first contact, so that frame's entries are the last ones in order.
  for (int i = 0; i < 20 && hits.empty(); ++i) loop.runFrame();
  ASSERT_FALSE(hits.empty());
  // Which body comes first in the pair is left open, so both orders pass.
  EXPECT_TRUE(hits[0] == "began:cueBall+solid" || hits[0] == "began:solid+cueBall") << hits[0];
  // Within the frame of the contact: per-frame listeners, then the contact, then network.
  const auto c = std::find(order.begin(), order.end(), "collision");
  ASSERT_NE(c, order.end());
  EXPECT_EQ(*(c - 1), "enterFrame");
  EXPECT_EQ(*(c + 1), "network");
}

TEST(PhysicsDisplay, RemovedObjectIsLeftOutAtOnceAndItsBodyDestroyed) {
  World world;
  world.start();
  Group layer;
  DisplayObject* a = layer.make<DisplayObject>();
  DisplayObject* b = layer.make<DisplayObject>();
  DisplayObject* c = layer.make<DisplayObject>();
  a->setPosition(100, 100);
  b->setPosition(116, 100);  // overlapping a
  c->setPosition(100, 116);  // overlapping a
  createBodyFor(world, *a, ball());
  Body* bb = createBodyFor(world, *b, ball());
  createBodyFor(world, *c, ball());

  // Both contacts name a; the first handler removes it, so the second
  // event, which would name a freed object, must not be delivered.
  int delivered = 0;
  auto alive = a->liveness();
  world.addCollisionListener([&](const CollisionEvent& e) {
    ++delivered;
    EXPECT_FALSE(alive.expired());
    EXPECT_TRUE(displayObjectOf(e.handleA) == a || displayObjectOf(e.handleB) == a);
    if (!alive.expired()) a->removeSelf();
  });
  world.step();
  // b and c are about 22.6 apart (16 across, 16 down), more than 17, so only a-b and a-c touch.
  ASSERT_EQ(world.pendingCollisions(), 2u);
  world.dispatchCollisions();
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(layer.numChildren(), 2);

  // Queries skip it at once; the next step destroys its body.
  const auto found = world.queryRegion({90, 90}, {130, 130});
  EXPECT_EQ(found.size(), 2u);
  // The ray would have met a's left edge at x = 91.5, before its end at 95; b and c lie clear of
  // it.
  EXPECT_FALSE(world.rayCast({60, 100}, {95, 100}).has_value());
  world.step();
  EXPECT_EQ(world.bodyCount(), 2u);

  // Moving the sprite moves the body.
  b->setPosition(300, 300);
  b->setRotation(30);
  world.step();
  EXPECT_NEAR(bb->pose().x, 300, 0.01);
  EXPECT_NEAR(bb->pose().rotation, 30, 1e-3);

  b->name = "solid";
  b->index = 3;
  const auto dump = world.describe();
  ASSERT_EQ(dump.size(), 2u);
  // With a's body gone, b's comes first, having been created before c's.
  EXPECT_EQ(dump[0]["name"], "solid");
  EXPECT_EQ(dump[0]["index"], 3);
  EXPECT_NEAR(dump[0]["x"].get<double>(), 300, 0.01);
  EXPECT_EQ(dump[0]["type"], "dynamic");
}
