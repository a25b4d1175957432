#pragma once
// Ties a body to the display object that shows it. The object's x/y are read
// and written as content units, so its parent group should sit at the content
// origin unscaled and unrotated (the usual ball or table layer).

#include "engine/display/display_object.h"
#include "engine/physics/world.h"

namespace engine::physics {

inline ObjectLink linkTo(DisplayObject& o) {
    ObjectLink l;
    l.object = &o;
    l.read = [&o] { return Pose{o.x(), o.y(), o.rotation()}; };
    // The object may be freed before the world notices; the world checks the
    // liveness token before every read or write.
    l.write = [&o](const Pose& p) {
        o.setPosition(p.x, p.y);
        o.setRotation(p.rotation);
    };
    l.liveness = o.liveness();
    l.hasLiveness = true;
    return l;
}

// createBody with the body bound to `o`, starting where `o` stands.
inline Body* createBodyFor(World& world, DisplayObject& o, BodyDef def) {
    def.link = linkTo(o);
    return world.createBody(def);
}

}  // namespace engine::physics
