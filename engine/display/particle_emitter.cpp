/*
 * Simulates and draws particles described by a JSON definition. fromJson() overlays the given
 * fields on the struct's defaults, and the constructor takes that definition and loads its
 * texture. Each tick() moves the living particles, removes the expired ones, then spawns what the
 * emission rate owes; render() only reads the result, working out size, rotation and colour from
 * each particle's age. Pausing stops the whole tick, whereas stopping ends emission and lets the
 * living particles run out.
 */
#include "engine/display/particle_emitter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/random.h"
#include "engine/display/assets.h"
#include "engine/display/bitmap.h"
#include "engine/display/draw_context.h"

namespace engine {
namespace {

// An absent key leaves out untouched, which is how the defaults in EmitterDef survive. A key set
// to null counts as present and throws.
void num(const nlohmann::json& j, const char* key, double& out, const std::string& where) {
  auto it = j.find(key);
  if (it == j.end()) return;
  if (!it->is_number()) throw AssetError(where + ": \"" + key + "\" must be a number");
  out = it->get<double>();
}

void color(const nlohmann::json& j, const char* key, Color& out, const std::string& where) {
  auto it = j.find(key);
  if (it == j.end()) return;
  if (!it->is_array() || it->size() != 4) throw AssetError(where + ": \"" + key + "\" must be [r, g, b, a]");
  float v[4];
  for (int i = 0; i < 4; ++i) {
    if (!(*it)[i].is_number()) throw AssetError(where + ": \"" + key + "\" must hold numbers");
    v[i] = (*it)[i].get<float>();
  }
  out = Color{v[0], v[1], v[2], v[3]};
}

// Each channel is clamped after variation: a base of 0.9 with variance 0.3 may draw 1.1, which
// becomes 1. The braces evaluate from left to right, so the random draws come in a fixed order.
Color vary(Random& r, Color base, Color var) {
  auto one = [&](float b, float v) { return static_cast<float>(std::clamp(r.vary(b, v), 0.0, 1.0)); };
  return Color{one(base.r, var.r), one(base.g, var.g), one(base.b, var.b), one(base.a, var.a)};
}

}  // namespace

EmitterDef EmitterDef::fromJson(const nlohmann::json& j, const std::string& where) {
  if (!j.is_object()) throw AssetError(where + ": an emitter must be a JSON object");
  EmitterDef d;
  auto tex = j.find("texture");
  if (tex == j.end() || !tex->is_string()) throw AssetError(where + ": \"texture\" is required");
  d.texture = tex->get<std::string>();
  // num() writes doubles, so the integer limit passes through one. The fraction is cut off, 2.9
  // giving 2, and a negative limit becomes 0, which lets nothing spawn.
  double maxP = d.maxParticles;
  num(j, "maxParticles", maxP, where);
  d.maxParticles = std::max(0, static_cast<int>(maxP));
  num(j, "emissionRate", d.emissionRate, where);
  num(j, "duration", d.duration, where);
  num(j, "lifespan", d.lifespan, where);
  num(j, "lifespanVariance", d.lifespanVariance, where);
  num(j, "angle", d.angle, where);
  num(j, "angleVariance", d.angleVariance, where);
  num(j, "speed", d.speed, where);
  num(j, "speedVariance", d.speedVariance, where);
  num(j, "gravityX", d.gravityX, where);
  num(j, "gravityY", d.gravityY, where);
  num(j, "radialAcceleration", d.radialAcceleration, where);
  num(j, "tangentialAcceleration", d.tangentialAcceleration, where);
  num(j, "sourceVarianceX", d.sourceVarianceX, where);
  num(j, "sourceVarianceY", d.sourceVarianceY, where);
  num(j, "startSize", d.startSize, where);
  num(j, "startSizeVariance", d.startSizeVariance, where);
  num(j, "finishSize", d.finishSize, where);
  num(j, "finishSizeVariance", d.finishSizeVariance, where);
  num(j, "rotationStart", d.rotationStart, where);
  num(j, "rotationStartVariance", d.rotationStartVariance, where);
  num(j, "rotationEnd", d.rotationEnd, where);
  num(j, "rotationEndVariance", d.rotationEndVariance, where);
  color(j, "startColor", d.startColor, where);
  color(j, "startColorVariance", d.startColorVariance, where);
  color(j, "finishColor", d.finishColor, where);
  color(j, "finishColorVariance", d.finishColorVariance, where);
  if (auto b = j.find("blend"); b != j.end()) {
    if (*b == "add")
      d.blend = BlendMode::Add;
    else if (*b == "normal")
      d.blend = BlendMode::Normal;
    else
      throw AssetError(where + ": \"blend\" must be \"add\" or \"normal\"");
  }
  return d;
}

// Members are initialised in the order the class declares them, so def_ is filled before texture_
// takes the path from it. The parameter def has been moved from by then.
ParticleEmitter::ParticleEmitter(Assets& assets, Random& random, EmitterDef def)
    : random_(random), def_(std::move(def)), texture_(assets.image(def_.texture)) {
  setAnchor(0, 0);
  particles_.reserve(static_cast<std::size_t>(def_.maxParticles));
}

// Living particles and the fraction in owed_ carry over; only the duration clock starts again.
void ParticleEmitter::start() {
  emitting_ = true;
  paused_ = false;
  elapsed_ = 0;
}

// Clearing paused_ matters after a pause: tick() would otherwise return at once, and the remaining
// particles would stay frozen instead of finishing.
void ParticleEmitter::stop() {
  emitting_ = false;
  paused_ = false;
}

void ParticleEmitter::pause() { paused_ = true; }

void ParticleEmitter::spawn() {
  // Every value below consumes random numbers in a fixed sequence. Adding, removing or reordering
  // draws changes what a seeded run produces from there on.
  Random& r = random_;
  Particle p;
  p.x = r.vary(0, def_.sourceVarianceX);
  p.y = r.vary(0, def_.sourceVarianceY);
  // With y pointing down, an angle of -90 and a speed of 50 give a velocity of about (0, -50),
  // straight up.
  const double a = r.vary(def_.angle, def_.angleVariance) * std::numbers::pi / 180.0;
  const double v = r.vary(def_.speed, def_.speedVariance);
  p.vx = std::cos(a) * v;
  p.vy = std::sin(a) * v;
  p.age = 0;
  p.life = std::max(0.0, r.vary(def_.lifespan, def_.lifespanVariance));
  p.size0 = std::max(0.0, r.vary(def_.startSize, def_.startSizeVariance));
  p.size1 = std::max(0.0, r.vary(def_.finishSize, def_.finishSizeVariance));
  p.rot0 = r.vary(def_.rotationStart, def_.rotationStartVariance);
  p.rot1 = r.vary(def_.rotationEnd, def_.rotationEndVariance);
  p.c0 = vary(r, def_.startColor, def_.startColorVariance);
  p.c1 = vary(r, def_.finishColor, def_.finishColorVariance);
  // A life clamped to 0 is dropped here, after its random draws were made. It still uses up one
  // owed particle in tick().
  if (p.life > 0) particles_.push_back(p);
}

void ParticleEmitter::tick(double, double dtMs) {
  if (paused_) return;
  const double dt = dtMs / 1000.0;
  // Age and move the living ones first, so a new particle starts at age 0.
  for (auto& p : particles_) {
    p.age += dt;
    double ax = def_.gravityX, ay = def_.gravityY;
    const double d = std::hypot(p.x, p.y);
    // The pull is measured from the emitter's origin, and a particle exactly there has no
    // direction to divide out. With no source variance, the first step after spawning therefore
    // feels gravity alone.
    if (d > 1e-9 && (def_.radialAcceleration != 0 || def_.tangentialAcceleration != 0)) {
      const double rx = p.x / d, ry = p.y / d;
      // At (10, 0) a positive radial value pushes towards +x, outwards, and a positive tangential
      // value towards +y, which is clockwise on screen.
      ax += rx * def_.radialAcceleration - ry * def_.tangentialAcceleration;
      ay += ry * def_.radialAcceleration + rx * def_.tangentialAcceleration;
    }
    // Velocity is updated before position, so the move uses the new velocity. Swapping the two
    // would change every accelerated path.
    p.vx += ax * dt;
    p.vy += ay * dt;
    p.x += p.vx * dt;
    p.y += p.vy * dt;
  }
  // Expired particles go before emission, so their places under maxParticles are free again in
  // this same tick.
  particles_.erase(
      std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.life; }),
      particles_.end());
  if (!emitting_) return;
  elapsed_ += dt;
  // A negative duration never ends. The tick that passes the limit emits nothing itself.
  if (def_.duration >= 0 && elapsed_ > def_.duration) {
    emitting_ = false;
    return;
  }
  // Fractions carry over between ticks, making emission independent of the frame rate: 150 a
  // second at a dt of 0.02 owes 3 particles at once.
  owed_ += def_.emissionRate * dt;
  while (owed_ >= 1.0 - 1e-9) {  // 0.1666... a frame must add up to whole ones
    owed_ -= 1.0;
    if (static_cast<int>(particles_.size()) >= def_.maxParticles) {
      owed_ = 0;  // full: do not save up a burst
      break;
    }
    spawn();
  }
}

Rect ParticleEmitter::localBounds() const {
  if (particles_.empty()) return Rect{};
  // The box spans the particles' centres. The extreme starting values give way to the first
  // particle's position, which is why an empty emitter has to return earlier.
  double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
  for (const auto& p : particles_) {
    l = std::min(l, p.x);
    t = std::min(t, p.y);
    r = std::max(r, p.x);
    b = std::max(b, p.y);
  }
  return Rect{l, t, r - l, b - t};
}

void ParticleEmitter::render(DrawContext& ctx, const Affine& m, float alpha) const {
  if (particles_.empty()) return;
  std::vector<Vertex> v;
  std::vector<int> idx;
  v.reserve(particles_.size() * 4);
  idx.reserve(particles_.size() * 6);
  for (const auto& p : particles_) {
    // k runs from 0 at birth to 1 at the end of life. For a size going from 16 to 0, k = 0.25
    // gives a size of 12, so half is 6.
    const double k = p.life > 0 ? std::clamp(p.age / p.life, 0.0, 1.0) : 1.0;
    const double half = (p.size0 + (p.size1 - p.size0) * k) / 2;
    const double rot = (p.rot0 + (p.rot1 - p.rot0) * k) * std::numbers::pi / 180.0;
    const float f = static_cast<float>(k);
    Color c{p.c0.r + (p.c1.r - p.c0.r) * f, p.c0.g + (p.c1.g - p.c0.g) * f, p.c0.b + (p.c1.b - p.c0.b) * f,
            (p.c0.a + (p.c1.a - p.c0.a) * f) * alpha};
    // cs and sn already include the half size, so the corners are a rotated square around the
    // particle. With no rotation and a half of 8 they are (-8, -8), (8, -8), (8, 8) and (-8, 8).
    const double cs = std::cos(rot) * half, sn = std::sin(rot) * half;
    const Point corners[4] = {{-cs + sn, -sn - cs}, {cs + sn, sn - cs}, {cs - sn, sn + cs}, {-cs - sn, -sn + cs}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Indices refer to the shared vertex list, so each quad is offset by the vertices before it:
    // the second particle uses 4, 5, 6, 4, 6, 7.
    const int base = static_cast<int>(v.size());
    for (int i = 0; i < 4; ++i) {
      // The emitter's transform applies to the finished corner, so moving, turning or scaling the
      // emitter carries the living particles along.
      const Point q = m.apply({p.x + corners[i].x, p.y + corners[i].y});
      v.push_back(Vertex{static_cast<float>(q.x), static_cast<float>(q.y), c, uv[i][0], uv[i][1]});
    }
    for (int k2 : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k2);
  }
  ctx.renderer().drawTriangles(texture_.get(), v, idx, def_.blend);
}

}  // namespace engine
