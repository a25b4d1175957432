/*
 * Stateless helpers for plane geometry, copying files, printing JSON as debug lines and the random
 * part of an explosion. Outcomes go back as return values, while wording for people goes through
 * the caller's log function, which may be empty. Randomness comes from the caller too, so a source
 * that repeats its numbers gives the same colours and flights, provided the draws keep their
 * order.
 */
#include "game/shell/common.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <numbers>
#include <sstream>

namespace game {

void consoleLog(const std::string& line) { std::cout << line << '\n' << std::flush; }

double getVelocity(double vx, double vy) { return std::sqrt(vx * vx + vy * vy); }

double getDistance(double x1, double y1, double x2, double y2) {
  const double dx = x1 - x2;
  const double dy = y1 - y2;
  return std::sqrt(dx * dx + dy * dy);
}

double getAngle(double x1, double y1, double x2, double y2) {
  const double d = getDistance(x1, y1, x2, y2);
  if (d == 0) return 0;
  // Rounding may put the ratio a hair above 1 on a horizontal line.
  const double ratio = std::fmin(1.0, std::fabs(x1 - x2) / d);
  // acos of the absolute ratio gives only the angle to the x axis, 0 to 90; the branches below
  // mirror it into the right quarter. From (0, 0) to (3, -4): ratio 0.6, base about 53.13, last
  // branch, about 306.87.
  const double base = std::acos(ratio) * 180.0 / std::numbers::pi;
  double angle;
  if (x1 <= x2 && y1 <= y2)
    angle = base;
  else if (x2 <= x1 && y1 <= y2)
    angle = 180 - base;
  else if (x2 <= x1 && y2 <= y1)
    angle = 180 + base;
  else
    angle = 360 - base;
  // Straight up from the right-hand rule would give exactly 360.
  return angle >= 360 ? angle - 360 : angle;
}

// Neither a nor b may be 0, since they form the divisor. Sides 3, 4, 5 give (9 + 16 - 25) / 24 =
// 0, a right angle.
double cosineFormula(double a, double b, double c) { return (a * a + b * b - c * c) / (2 * a * b); }

bool doesFileExist(const std::string& name, const std::filesystem::path& directory, const LogFn& log) {
  std::FILE* f = std::fopen((directory / name).c_str(), "rb");
  if (f != nullptr) {
    std::fclose(f);
    if (log) log("File found: " + name);
    return true;
  }
  if (log) log("File does not exist: " + name);
  return false;
}

CopyResult copyFile(const std::string& srcName, const std::filesystem::path& srcDir, const std::string& dstName,
                    const std::filesystem::path& dstDir, bool overwrite, const LogFn& log) {
  auto say = [&log](const std::string& line) {
    if (log) log(line);
  };
  if (!doesFileExist(srcName, srcDir, log)) return CopyResult::SourceMissing;
  if (doesFileExist(dstName, dstDir, log) && !overwrite) return CopyResult::TargetExists;

  std::FILE* in = std::fopen((srcDir / srcName).c_str(), "rb");
  if (in == nullptr) {
    say("read error!");
    return CopyResult::Failed;
  }
  // Mode "wb" empties an existing target at once, so the source is opened first: if that fails,
  // the old target is still whole.
  std::FILE* out = std::fopen((dstDir / dstName).c_str(), "wb");
  if (out == nullptr) {
    std::fclose(in);
    say("writeFileName open error!");
    return CopyResult::Failed;
  }
  char buffer[64 * 1024];
  bool readFailed = false;
  bool writeFailed = false;
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
    if (n > 0 && std::fwrite(buffer, 1, n, out) != n) {
      writeFailed = true;
      break;
    }
    // A short read means end of file or a read error, and only ferror tells them apart; it has to
    // be asked before in is closed. 100000 bytes arrive as 65536 and 34464, and the second read
    // ends the loop.
    if (n < sizeof buffer) {
      readFailed = std::ferror(in) != 0;
      break;
    }
  }
  std::fclose(in);
  // Buffered data reaches the file only here, so a full disk shows up at close.
  if (std::fclose(out) != 0) writeFailed = true;
  if (readFailed) {
    say("read error!");
    return CopyResult::Failed;
  }
  if (writeFailed) {
    say("write error!");
    return CopyResult::Failed;
  }
  return CopyResult::Copied;
}

namespace {

std::string scalarText(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "nil";
  if (v.is_structured()) return "table";
  return v.dump();
}

void printEntries(const nlohmann::json& table, int indent, std::vector<std::string>& lines) {
  const std::string tabs(static_cast<std::size_t>(indent), '\t');
  auto entry = [&](const std::string& key, const nlohmann::json& value) {
    lines.push_back(tabs + "[" + key + "] = " + scalarText(value));
    if (value.is_structured()) {
      lines.push_back(tabs + "{");
      printEntries(value, indent + 1, lines);
      lines.push_back(tabs + "}");
    }
  };
  if (table.is_array()) {
    for (std::size_t i = 0; i < table.size(); ++i) entry(std::to_string(i + 1), table[i]);
  } else if (table.is_object()) {
    for (const auto& [key, value] : table.items()) entry(key, value);
  }
}

}  // namespace

std::string printTable(const nlohmann::json& table, const std::string& label, int indent, const LogFn& log) {
  std::vector<std::string> lines;
  if (!label.empty()) lines.push_back(label);
  // A negative indent would become a huge count in the cast to size_t, so it is raised to 0. A
  // plain value or null as the table adds no lines beyond the label.
  printEntries(table, indent < 0 ? 0 : indent, lines);
  std::string out;
  for (const auto& line : lines) {
    if (log) log(line);
    out += line;
    out += '\n';
  }
  return out;
}

std::array<Rgb, EXPLOSION_PARTICLES> makeExplosionColors(const RandomInt& random) {
  std::array<Rgb, EXPLOSION_PARTICLES> colors{};
  for (auto& c : colors) {
    // Three draws of 0 or 1 allow eight colours, so repeats among the twenty are certain and black
    // can occur.
    c.r = random(0, 1);
    c.g = random(0, 1);
    c.b = random(0, 1);
  }
  return colors;
}

ParticleFlight planParticle(double x, double y, const ExplosionEmitterSettings& settings, const RandomInt& random) {
  ParticleFlight p;
  p.angle = random(0, 359);
  // ±30 % of the range, in whole units: 105..195 for 150.
  const int spread = settings.radiusRange * 30 / 100;
  p.distance = random(settings.radiusRange - spread, settings.radiusRange + spread);
  // The quarter turn makes angle 0 fly straight down, as y grows downwards: from (100, 100) with
  // distance 150 the end is (100, 250).
  const double rad = (p.angle + 90) * std::numbers::pi / 180.0;
  p.endX = x + p.distance * std::cos(rad);
  p.endY = y + p.distance * std::sin(rad);
  return p;
}

}  // namespace game
