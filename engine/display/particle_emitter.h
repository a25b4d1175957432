#pragma once
// Particle emitters read from description files (see EmitterDef for the
// fields and their defaults). Particles live in the emitter's own
// coordinates; they are drawn in one batch with the texture. The random
// source is the engine's, so a seeded run repeats exactly.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/display_object.h"

namespace engine {

class Assets;
class Bitmap;
class Random;

// Units: content units, seconds, degrees clockwise from +x (y down).
// A variance v means a uniform value in [base - v, base + v].
struct EmitterDef {
  std::string texture;  // relative to the resource dir; required
  int maxParticles = 100;
  double emissionRate = 10;  // particles a second
  double duration = -1;      // seconds of emission; -1 forever
  double lifespan = 1, lifespanVariance = 0;
  double angle = -90, angleVariance = 0;
  double speed = 50, speedVariance = 0;
  double gravityX = 0, gravityY = 0;
  double radialAcceleration = 0, tangentialAcceleration = 0;
  double sourceVarianceX = 0, sourceVarianceY = 0;
  double startSize = 16, startSizeVariance = 0, finishSize = 16, finishSizeVariance = 0;
  double rotationStart = 0, rotationStartVariance = 0, rotationEnd = 0, rotationEndVariance = 0;
  Color startColor{1, 1, 1, 1}, startColorVariance{0, 0, 0, 0};
  Color finishColor{1, 1, 1, 0}, finishColorVariance{0, 0, 0, 0};
  BlendMode blend = BlendMode::Add;

  // Throws AssetError naming `where` and the field for a wrong type.
  static EmitterDef fromJson(const nlohmann::json& j, const std::string& where);
};

class ParticleEmitter : public DisplayObject {
 public:
  // Loads the texture (throws AssetError naming a missing file). Starts
  // emitting at once.
  ParticleEmitter(Assets& assets, Random& random, EmitterDef def);

  void start();  // emission on again (restarts the duration)
  void stop();   // no new particles; the living ones finish
  void pause();  // everything freezes
  bool isEmitting() const { return emitting_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const EmitterDef& def() const { return def_; }

  double width() const override { return 0; }
  double height() const override { return 0; }
  Rect localBounds() const override;
  void tick(double nowMs, double dtMs) override;
  void render(DrawContext& ctx, const Affine& toContent, float alpha) const override;

 private:
  struct Particle {
    double x, y, vx, vy;
    double age, life;
    double size0, size1, rot0, rot1;
    Color c0, c1;
  };
  void spawn();

  Random& random_;
  EmitterDef def_;
  std::shared_ptr<Bitmap> texture_;
  std::vector<Particle> particles_;
  double elapsed_ = 0, owed_ = 0;
  bool emitting_ = true, paused_ = false;
};

}  // namespace engine
