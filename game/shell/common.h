#pragma once
// Common routines every scene uses: plane geometry in content units (angles in
// degrees clockwise from +x, y down), small file helpers, a debug table
// printer, and the parts of the explosion burst that need no display.
#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "game/shell/constants.h"
#include "game/shell/log.h"

namespace game {

// Length of the vector (vx, vy).
double getVelocity(double vx, double vy);

// Distance between two points.
double getDistance(double x1, double y1, double x2, double y2);

// Direction from point 1 to point 2 in [0, 360): 0 right, 90 down, 180 left,
// 270 up. Equal points give 0.
double getAngle(double x1, double y1, double x2, double y2);

// (a² + b² − c²) / (2ab): the cosine of the angle opposite side c.
double cosineFormula(double a, double b, double c);

// Tries to open directory/name for reading; logs "File found: " or
// "File does not exist: " and the name.
bool doesFileExist(const std::string& name, const std::filesystem::path& directory, const LogFn& log = consoleLog);

enum class CopyResult {
  SourceMissing,  // no value: the source does not exist
  TargetExists,   // 1: target present and overwrite not set; nothing copied
  Failed,         // false: target not writable, source unreadable or write failed (logged)
  Copied,         // 2: copied byte for byte, both files closed
};

CopyResult copyFile(const std::string& srcName, const std::filesystem::path& srcDir, const std::string& dstName,
                    const std::filesystem::path& dstDir, bool overwrite, const LogFn& log = consoleLog);

// The table as debug lines: the label when given, then per entry `indent`
// tabs and "[key] = value"; a nested table's line is followed by "{", its
// entries one tab deeper, and "}". Arrays are keyed from 1. Each line is also
// passed to `log` when given.
std::string printTable(const nlohmann::json& table, const std::string& label = {}, int indent = 1,
                       const LogFn& log = {});

// Uniform whole number in [lo, hi]; the caller's random source.
using RandomInt = std::function<int(int lo, int hi)>;

// Settings of the explosion emitter.
struct ExplosionEmitterSettings {
  int radiusRange = 150;  // mean travel, content units
  // Each particle is this picture tinted with its colour, shrinking from
  // startSize to finishSize (content units) over its flight.
  std::string texture = "IMG/particle_star.png";
  double startSize = 12;
  double finishSize = 4;
  int particleDuration = 2000;  // ms of flight
  double initAlpha = 1;
  double endAlpha = 0.1;
};

inline constexpr int EXPLOSION_PARTICLES = 20;

// The 20 burst colours, each component exactly 0 or 1; drawn once per run.
std::array<Rgb, EXPLOSION_PARTICLES> makeExplosionColors(const RandomInt& random);

// Where one particle of a burst goes.
struct ParticleFlight {
  int angle = 0;     // θ, 0..359, also the square's rotation
  int distance = 0;  // radiusRange ± 30 %, 105..195
  double endX = 0;   // x + r·cos(θ + 90°)
  double endY = 0;   // y + r·sin(θ + 90°)
};

ParticleFlight planParticle(double x, double y, const ExplosionEmitterSettings& settings, const RandomInt& random);

}  // namespace game
