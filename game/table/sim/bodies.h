#pragma once
// World settings and the body definitions that give the table its feel.
// Everything in content units at the world scale of 60 units per metre.

#include "engine/physics/world.h"
#include "game/table/sim/geometry.h"

namespace table {

inline constexpr double kWorldScale = 60;  // content units per metre

struct BallMaterial {
    double density = 0.8;
    double friction = 0.5;
    double bounce = 0.7;
    double linearDamping = 0.7;   // the cloth
    double angularDamping = 2;
    bool continuousCollision = true;
};

// A scene's cushion material.
struct CushionMaterial {
    double density = 1;   // static bodies: only kept for the record
    double friction = 0.5;
    double bounce = 0.7;

    static CushionMaterial eightBall() { return {1, 0.5, 0.7}; }
    static CushionMaterial nineBall() { return {2, 0.5, 0.5}; }
    // Arcade, practice, tutorial and online tables.
    static CushionMaterial soft() { return {2, 0.5, 0.5}; }
};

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

}  // namespace table
