// Headless frames per second with the physics world of a pool table: six
// static cushions, six pocket sensors and sixteen balls that a break keeps
// moving. Every 5 s of virtual time the rack is built again and broken, so
// the balls are always moving. Measured twice: inside the whole headless
// engine (input, timers, tweens, display ticks, physics, collisions,
// network, headless draw), and the world's step and dispatch alone.
//
// Usage: engine_sys_table_bench [frames]   (default 200000)

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "engine/backend/engine.h"
#include "engine/core/loop.h"
#include "engine/display/group.h"
#include "game/table/view/display_link.h"

using namespace engine;
using namespace engine::physics;
using game::createBodyFor;

namespace {

constexpr double W = 568, H = 320;
constexpr double s = 320.0 / 782.0;  // table scale for a 782-unit-high background

BodyDef ballDef() {
  BodyDef d;
  ShapeDef c = ShapeDef::circle(17 * s);
  c.density = 0.8;
  c.friction = 0.5;
  c.bounce = 0.7;
  d.shapes.push_back(c);
  d.linearDamping = 0.7;
  d.angularDamping = 2;
  d.bullet = true;
  return d;
}

std::vector<Vec2> transformed(std::vector<Vec2> pts, double cx, double cy, double deg) {
  const double r = deg * 3.14159265358979323846 / 180;
  for (Vec2& p : pts) {
    const double x = p.x * s, y = p.y * s;
    p = {cx + x * std::cos(r) - y * std::sin(r), cy + x * std::sin(r) + y * std::cos(r)};
  }
  return pts;
}

void addCushions(World& w) {
  const std::vector<Vec2> end = {{-18, -207}, {2, -185}, {2, 185}, {-18, 207}};
  const std::vector<Vec2> side = {{-212, -18}, {212, -18}, {190, 2}, {-190, 2}};
  const double T = 1000 * s;  // table top width
  struct Place {
    const std::vector<Vec2>* shape;
    double x, y, rot;
  } places[] = {
      {&end, W / 2 - T / 2 + 22 * s, H / 2, 0},       {&end, W / 2 + T / 2 - 22 * s, H / 2, 180},
      {&side, W / 2 - 233 * s, H / 2 - 227 * s, 0},   {&side, W / 2 + 233 * s, H / 2 - 227 * s, 0},
      {&side, W / 2 - 233 * s, H / 2 + 227 * s, 180}, {&side, W / 2 + 233 * s, H / 2 + 227 * s, 180},
  };
  for (const Place& p : places) {
    BodyDef d;
    d.type = BodyType::Static;
    ShapeDef poly = ShapeDef::polygon(transformed(*p.shape, p.x, p.y, p.rot));
    poly.friction = 0.5;
    poly.bounce = 0.7;
    d.shapes.push_back(poly);
    w.createBody(d);
  }
  for (int c = 1; c <= 3; ++c)
    for (int r = 1; r <= 2; ++r) {
      BodyDef d;
      d.type = BodyType::Static;
      d.pose = {W / 2 + (c - 2) * 474 * s, H / 2 + (r - 1.5) * 498 * s, 0};
      ShapeDef pocket = ShapeDef::circle(24 * s);
      pocket.sensor = true;
      d.shapes.push_back(pocket);
      w.createBody(d);
    }
}

struct Table {
  World& world;
  Group& layer;
  Body* cue = nullptr;

  void rack() {
    layer.removeAll();  // the next step drops the old bodies with their objects
    const double lastBallX = 250;
    DisplayObject* cueObj = layer.make<DisplayObject>();
    cueObj->setPosition(W * 2 / 3 + 8, H / 2 + 0.7);
    cue = createBodyFor(world, *cueObj, ballDef());
    for (int i = 1; i <= 5; ++i)
      for (int j = 1; j <= 6 - i; ++j) {
        DisplayObject* o = layer.make<DisplayObject>();
        o->setPosition(W / 2 - (lastBallX - 29 * i) * s, (272 + 34 * j + 17 * i) * s);
        createBodyFor(world, *o, ballDef());
      }
    cue->applyForce({-28, 0}, {W * 2 / 3 + 8, H / 2});
  }
};

struct Figures {
  double fps;
  long contacts;
  double awake;
};

// runFrame: one frame of whatever drives the world.
template <class RunFrame>
Figures measure(World& world, Group& layer, long frames, RunFrame runFrame) {
  world.start();
  addCushions(world);
  Table table{world, layer};
  table.rack();
  long contacts = 0;
  world.addCollisionListener([&](const CollisionEvent&) { ++contacts; });
  long awake = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (long f = 0; f < frames; ++f) {
    if (f > 0 && f % 300 == 0) table.rack();
    runFrame();
    if (f % 300 == 150)
      for (Body* b : world.bodies()) awake += b->isAwake() ? 1 : 0;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return {frames / secs, contacts, static_cast<double>(awake) / static_cast<double>(std::max(1L, frames / 300))};
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(
          "usage: engine_sys_table_bench [FRAMES]\nHeadless frames a second with a pool table's physics world (default "
          "200000 frames).\n",
          stdout);
      return 0;
    }
  const long frames = argc > 1 ? std::atol(argv[1]) : 200000;
  {
    EngineConfig cfg;
    cfg.headless = true;
    Engine engine(cfg);
    World world(&engine.loop());
    Group& layer = *engine.stage().sceneLayer().make<Group>();
    const Figures f = measure(world, layer, frames, [&] { engine.runFrame(); });
    std::printf("headless engine, table with 16 balls: %.0f frames/s (one core, %ld frames)\n", f.fps, frames);
    std::printf("  contacts dispatched: %ld, balls awake 2.5 s after each break (avg): %.1f of 16\n", f.contacts,
                f.awake);
  }
  {
    World world;
    Group layer;
    const Figures f = measure(world, layer, frames, [&] {
      world.step();
      world.dispatchCollisions();
    });
    std::printf("physics step + dispatch alone: %.0f frames/s\n", f.fps);
  }
  return 0;
}
