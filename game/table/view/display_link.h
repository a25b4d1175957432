#pragma once
// Ties a physics body to the display object that shows it; the physics world
// itself knows the object only as an opaque handle. The object's x/y are read
// and written as content units, so its parent group should sit at the content
// origin unscaled and unrotated (the usual ball or table layer).

#include "engine/display/display_object.h"
#include "engine/physics/world.h"

namespace game {

inline engine::physics::ObjectLink linkTo(engine::DisplayObject& o) {
  engine::physics::ObjectLink l;
  l.handle = &o;
  l.read = [&o] { return engine::physics::Pose{o.x(), o.y(), o.rotation()}; };
  // The object may be freed before the world notices; the world checks the
  // liveness token before every read or write.
  l.write = [&o](const engine::physics::Pose& p) {
    o.setPosition(p.x, p.y);
    o.setRotation(p.rotation);
  };
  l.liveness = o.liveness();
  l.hasLiveness = true;
  l.describe = [&o](nlohmann::json& j) {
    j["id"] = o.id;
    j["name"] = o.name;
    j["index"] = o.index;
  };
  return l;
}

// createBody with the body bound to `o`, starting where `o` stands.
inline engine::physics::Body* createBodyFor(engine::physics::World& world, engine::DisplayObject& o,
                                            engine::physics::BodyDef def) {
  def.link = linkTo(o);
  return world.createBody(def);
}

// The display object behind a handle from an event or a query of a world
// whose bodies were all made with linkTo.
inline engine::DisplayObject* displayObjectOf(void* handle) { return static_cast<engine::DisplayObject*>(handle); }

}  // namespace game
