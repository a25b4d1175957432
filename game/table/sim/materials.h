#pragma once
// The classic table's materials: what its physics world gives the balls and
// the cushions. Plain numbers, so a frame's set-up can carry them without
// the physics engine.

namespace game::table {

inline constexpr double kWorldScale = 60;  // content units per metre

// With a set-up's ballsBounceAtAnySpeed (and cushionsBounceAtAnySpeed):
// balls (and a ball and a cushion's straight face) bounce at any speed above
// this (content units/s); the physics engine's own 1 m/s lets slow balls
// roll on together (and die on the rail).
inline constexpr double kBounceThreshold = 0.5;
// The physics engine's own threshold, 1 m/s: what the bevelled jaws at the
// pocket mouths keep.
inline constexpr double kEngineBounceThreshold = kWorldScale;
// With a set-up's sleepSlowBalls: a ball slower than this for kSleepAfterMs
// is put to sleep, so a shot is judged soon after the last motion anyone can
// see.
inline constexpr double kSleepSpeed = 2;  // content units/s
inline constexpr double kSleepAfterMs = 250;

struct BallMaterial {
  double density = 0.8;
  double friction = 0.5;
  double bounce = 0.7;
  double linearDamping = 0.7;  // the cloth
  double angularDamping = 2;
  bool continuousCollision = true;
};

// A scene's cushion material.
struct CushionMaterial {
  double density = 1;  // static bodies: only kept for the record
  double friction = 0.5;
  double bounce = 0.7;

  static CushionMaterial eightBall() { return {1, 0.5, 0.7}; }
  static CushionMaterial nineBall() { return {2, 0.5, 0.5}; }
  // Arcade, practice, tutorial and online tables.
  static CushionMaterial soft() { return {2, 0.5, 0.5}; }
};

}  // namespace game::table
