#pragma once
// The table's layout in content units, computed from the content area and the
// sizes of the table art. Pure data: nothing here touches the physics world.
//
// Coordinates are content units, origin top left, y down; angles are degrees
// clockwise from +x. Constants written "× s" are table units multiplied by
// the table scale s (`tableScale`).

#include <array>
#include <vector>

namespace game {
struct Globals;
}

namespace game::table {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Content sizes (unscaled) of the images the layout is measured from.
struct ArtSizes {
  double backgroundWidth = 1160;  // IMG/table_bkg.png
  double backgroundHeight = 782;
  double tableTopWidth = 1012;  // IMG/table1.png
  double tableTopHeight = 640;
  double endCushionWidth = 44;  // IMG/bumperEnd.png
  double endCushionHeight = 420;
  double sideCushionWidth = 410;  // IMG/bumperSide.png
  double sideCushionHeight = 44;
  double fillWidth = 420;  // IMG/fill_bkg.png
};

// Table units of the physics layout.
inline constexpr double kBallRadius = 17;         // × s
inline constexpr double kPocketRadius = 24;       // × s
inline constexpr double kAimSensorRadius = 34;    // × s, twice the ball radius
inline constexpr double kPocketColumnStep = 474;  // × s, between pocket columns
inline constexpr double kPocketRowStep = 498;     // × s, between the two rows
inline constexpr double kSideCushionX = 233;      // × s from the centre
inline constexpr double kSideCushionY = 227;      // × s from the centre
inline constexpr double kEndCushionInset = 22;    // unscaled, from the table top's edge
inline constexpr double kBallFrame = 40;          // the ball sprites' frame, units

enum class CushionKind { End, Side };

struct Cushion {
  CushionKind kind = CushionKind::End;
  Point position;               // content units
  double rotation = 0;          // degrees; the rotated cushions face the table too
  std::vector<Point> vertices;  // polygon in the cushion's own frame, already × s
};

struct Pocket {
  int index = 0;  // 1 top left, 2 bottom left, 3 top middle, ... 6 bottom right
  Point centre;
  double radius = 0;  // 24 × s
};

// The area the cue ball's centre may be placed in while in hand (inclusive),
// before the one-unit clamp of moveCueBall.
struct PlacementLimits {
  double left = 0, right = 0, top = 0, bottom = 0;
};

struct TableGeometry {
  double W = 0;           // _W
  double H = 0;           // _H
  double tableScale = 0;  // s
  double ballSpan = 0;    // 40 · s²: the placement and aim size of a ball
  double tableWidth = 0;
  double tableHeight = 0;
  double lastBallX = 0;               // base of the rack formulas, table units
  double powerSpan = 0;               // the bot's full-power distance
  double ballRadius = 0;              // 17 × s
  double aimSensorRadius = 0;         // 34 × s
  Point centre;                       // (_W/2, _H/2)
  Point cueStart;                     // (CUEBALL_X, CUEBALL_Y)
  std::array<Pocket, 6> pockets{};    // pocket order: pockets[i].index == i + 1
  std::array<Cushion, 6> cushions{};  // left end, right end, top-left, top-right, bottom-left, bottom-right
  PlacementLimits placement;
  ArtSizes art;

  // Where pockets and aim sensors of pocketed balls are parked: (−2 _W, −2 _H).
  Point offTable() const { return {-2 * W, -2 * H}; }
  const Pocket& pocket(int index) const { return pockets.at(static_cast<std::size_t>(index - 1)); }
};

// End cushion polygon × s: a 20 × s deep strip, inner face at x = +2 × s.
std::vector<Point> endCushionShape(double s);
// Side cushion polygon × s: inner face at y = +2 × s, 380 × s long.
std::vector<Point> sideCushionShape(double s);

// The whole layout for a content area of w × h; the cue ball's start spot is
// (w × 2/3 + 8, h / 2).
TableGeometry makeTableGeometry(double w, double h, const ArtSizes& art = {});
// The same with the screen and the start spot taken from the app's globals.
TableGeometry makeTableGeometry(const game::Globals& g, const ArtSizes& art = {});

// A cushion's polygon in content coordinates (rotated and moved).
std::vector<Point> cushionWorldVertices(const Cushion& c);

}  // namespace game::table
