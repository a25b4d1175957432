#pragma once
// World settings and the body definitions that give the table its feel.
// Everything in content units at the world scale of 60 units per metre.

#include "engine/physics/world.h"
#include "game/table/sim/geometry.h"
#include "game/table/sim/materials.h"

namespace game::table {

// Scale 60, gravity (0, 0). The world must hold no bodies yet.
void configureWorld(engine::physics::World& world);

// A dynamic ball of radius 17 × s at `centre`.
engine::physics::BodyDef ballBodyDef(Point centre, double tableScale, const BallMaterial& m = {});
// A static polygon turned with its cushion image.
engine::physics::BodyDef cushionBodyDef(const Cushion& c, const CushionMaterial& m);
// A static sensor circle of radius 24 × s.
engine::physics::BodyDef pocketBodyDef(const Pocket& p);
// A static sensor circle of radius 34 × s: a ray that meets it stops where the
// cue ball's centre is when it touches the ball under it.
engine::physics::BodyDef aimSensorBodyDef(Point centre, double tableScale);

}  // namespace game::table
