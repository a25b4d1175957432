#include "game/table/sim/bodies.h"

namespace game::table {

using engine::physics::BodyDef;
using engine::physics::BodyType;
using engine::physics::ShapeDef;

void configureWorld(engine::physics::World& world) {
  world.setScale(kWorldScale);
  world.setGravity({0, 0});
}

BodyDef ballBodyDef(Point centre, double s, const BallMaterial& m) {
  BodyDef d;
  d.type = BodyType::Dynamic;
  d.pose = {centre.x, centre.y, 0};
  ShapeDef c = ShapeDef::circle(kBallRadius * s);
  c.density = m.density;
  c.friction = m.friction;
  c.bounce = m.bounce;
  d.shapes.push_back(c);
  d.linearDamping = m.linearDamping;
  d.angularDamping = m.angularDamping;
  d.bullet = m.continuousCollision;
  return d;
}

BodyDef cushionBodyDef(const Cushion& c, const CushionMaterial& m) {
  BodyDef d;
  d.type = BodyType::Static;
  // The polygon is turned here rather than by the body's angle: 180° is
  // exact in double but not as Box2D's float rotation, and the two halves
  // of the table should mirror each other bit for bit.
  d.pose = {c.position.x, c.position.y, 0};
  std::vector<engine::physics::Vec2> v;
  for (const Point& p : cushionWorldVertices(c)) v.push_back({p.x - c.position.x, p.y - c.position.y});
  ShapeDef poly = ShapeDef::polygon(std::move(v));
  poly.density = m.density;
  poly.friction = m.friction;
  poly.bounce = m.bounce;
  d.shapes.push_back(poly);
  return d;
}

BodyDef pocketBodyDef(const Pocket& p) {
  BodyDef d;
  d.type = BodyType::Static;
  d.pose = {p.centre.x, p.centre.y, 0};
  ShapeDef c = ShapeDef::circle(p.radius);
  c.sensor = true;
  d.shapes.push_back(c);
  return d;
}

BodyDef aimSensorBodyDef(Point centre, double s) {
  BodyDef d;
  d.type = BodyType::Static;
  d.pose = {centre.x, centre.y, 0};
  ShapeDef c = ShapeDef::circle(kAimSensorRadius * s);
  c.sensor = true;
  d.shapes.push_back(c);
  return d;
}

}  // namespace game::table
