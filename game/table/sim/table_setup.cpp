/*
 * Supplies the ready-made frame definitions, the text names of event and table kinds, and the
 * strike code the table models share. The two default strikes move no ball themselves: they
 * reshape their request into a CueStrike and pass it to the virtual strikeCue, so the concrete
 * model has the last word on refusing it.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "game/shell/constants.h"
#include "game/table/sim/table_model.h"

namespace game::table {

const char* eventKindName(TableEventKind k) {
  switch (k) {
    case TableEventKind::CueBallContact:
      return "cueBallContact";
    case TableEventKind::CueBallHit:
      return "cueBallHit";
    case TableEventKind::CueBallPocketed:
      return "cueBallPocketed";
    case TableEventKind::BallPocketed:
      return "ballPocketed";
    case TableEventKind::CushionHit:
      return "cushionHit";
    case TableEventKind::BallSinking:
      return "ballSinking";
    case TableEventKind::BallSunk:
      return "ballSunk";
    case TableEventKind::AtRest:
      return "atRest";
    case TableEventKind::BallContact:
      return "ballContact";
  }
  // Reached only by a value outside the cases above; with no default label, a compiler's switch
  // warnings can point out a kind that was added without a name.
  return "?";
}

// The member initialisers of TableSetup already describe this table, so changing one of them
// changes this frame and whatever the other factories leave unset.
TableSetup TableSetup::eightBall() { return {}; }

TableSetup TableSetup::nineBall() {
  TableSetup s;
  s.rack = RackKind::NineBall;
  s.cushion = CushionMaterial::nineBall();
  return s;
}

TableSetup TableSetup::arcade(LevelLayout level) {
  TableSetup s;
  s.rack = RackKind::Level;
  s.level = std::move(level);
  s.cushion = CushionMaterial::soft();
  s.strikeArmExtra = kArcadeStrikeArmExtra;
  s.repeatCuePocket = false;
  return s;
}

TableSetup TableSetup::practice(int balls) {
  // Checked first, because the choice of rack below would turn any number but 9 into the
  // eight-ball rack.
  if (balls != 15 && balls != 9) throw std::invalid_argument("practice rack must have 15 or 9 balls");
  TableSetup s;
  s.rack = balls == 9 ? RackKind::NineBall : RackKind::EightBall;
  s.cushion = CushionMaterial::soft();
  return s;
}

const char* tableKindName(TableKind k) { return k == TableKind::Pro ? "pro" : "classic"; }

// The match is exact and case-sensitive; other text gives nullopt rather than a default table.
std::optional<TableKind> tableKindFromName(const std::string& name) {
  if (name == "classic") return TableKind::Classic;
  if (name == "pro") return TableKind::Pro;
  return std::nullopt;
}

// Finiteness is tested before the ranges because comparisons with NaN are false, so a NaN power
// would slip through `< 0 || > 1`. The force scale has no such test and is written as a negated
// "within" instead, which refuses NaN too.
std::string strikeInputError(const CueStrike& s) {
  if (!std::isfinite(s.cueAngle)) return "strike refused: the cue angle is not a finite number";
  if (!std::isfinite(s.power)) return "strike refused: the power is not a finite number";
  if (!std::isfinite(s.offsetX) || !std::isfinite(s.offsetY))
    return "strike refused: the strike point offset is not a finite number";
  if (s.power < 0 || s.power > 1) return "strike refused: the power must be within 0 and 1";
  if (!(s.forceScale >= 1 && s.forceScale <= 2)) return "strike refused: the force scale must be within 1 and 2";
  if (s.offsetX < -1 || s.offsetX > 1 || s.offsetY < -1 || s.offsetY > 1)
    return "strike refused: the strike point offsets must be within -1 and 1";
  return {};
}

StrikeOutcome TableModel::strikeFromSlider(const CueStrike& s) {
  CueStrike c = s;
  // Only a finite excess is cut, 1.3 becoming 1; an infinite power stays as it is, so that
  // strikeInputError can still refuse it.
  if (std::isfinite(c.power) && c.power > 1) c.power = 1;
  return strikeCue(c);
}

// A zero force has no direction to strike in and returns false before the division. The strike
// keeps offsetY 0 and forceScale 1.
bool TableModel::strikeAt(Point f, Point offset) {
  const double force = std::sqrt(f.x * f.x + f.y * f.y);
  if (!std::isfinite(force) || !std::isfinite(offset.x) || !std::isfinite(offset.y) || force <= 0) return false;
  const Point d{f.x / force, f.y / force};
  // Seen from behind the stick, right of centre is d turned clockwise on screen.
  const Point right{-d.y, d.x};
  const double r = geometry().ballRadius;
  CueStrike s;
  // The stick lies opposite to the travel, hence the minus signs: a force straight down the
  // screen, d = (0, 1), gives -90, and the ball leaves towards 90.
  s.cueAngle = std::atan2(-d.y, -d.x) * 180 / std::numbers::pi;
  s.power = std::min(1.0, force / game::MAX_FORCE);
  // Only the part of the offset across the force counts, in ball radii: with a force along +x, an
  // offset of (3, r / 2) gives 0.5.
  s.offsetX = std::clamp((offset.x * right.x + offset.y * right.y) / r, -1.0, 1.0);
  return strikeCue(s).struck;
}

}  // namespace game::table
