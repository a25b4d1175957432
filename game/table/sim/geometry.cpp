/*
 * Works out where everything on the table stands for a given screen area. One scale, the largest
 * that fits the background art into the area, sizes the cushions, pockets and balls. The cushions
 * are laid out first because the table's width and height are measured between them, and the
 * ball-in-hand limits follow from that size. The outlines stay in each cushion's own frame until
 * cushionWorldVertices turns and moves them.
 */
#include "game/table/sim/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "game/shell/constants.h"
#include "game/shell/globals.h"

namespace game::table {

// The back edge is 22 × s longer at each end than the inner face, which gives the slanted jaws
// beside the pockets.
std::vector<Point> endCushionShape(double s) {
  return {{-18 * s, -207 * s}, {2 * s, -185 * s}, {2 * s, 185 * s}, {-18 * s, 207 * s}};
}

std::vector<Point> sideCushionShape(double s) {
  return {{-212 * s, -18 * s}, {212 * s, -18 * s}, {190 * s, 2 * s}, {-190 * s, 2 * s}};
}

std::vector<Point> cushionWorldVertices(const Cushion& c) {
  // 0 and 180 degrees are exact, so the rotated cushions stay bit-symmetric.
  double cs = 1, sn = 0;
  if (c.rotation == 180) {
    cs = -1;
  } else if (c.rotation != 0) {
    const double r = c.rotation * std::numbers::pi / 180;
    cs = std::cos(r);
    sn = std::sin(r);
  }
  std::vector<Point> out;
  out.reserve(c.vertices.size());
  for (const Point& v : c.vertices)
    out.push_back({c.position.x + v.x * cs - v.y * sn, c.position.y + v.x * sn + v.y * cs});
  return out;
}

TableGeometry makeTableGeometry(double w, double h, const ArtSizes& art) {
  // Written as !(w > 0) so that NaN is refused along with zero and negative sizes.
  if (!(w > 0) || !(h > 0)) throw std::invalid_argument("table geometry needs a content area with a size");
  TableGeometry g;
  g.W = w;
  g.H = h;
  g.art = art;
  const double s = std::min(w / art.backgroundWidth, h / art.backgroundHeight);
  g.tableScale = s;
  g.centre = {w / 2, h / 2};
  g.cueStart = {w * 2.0 / 3.0 + 8, h / 2};
  g.ballRadius = kBallRadius * s;
  g.aimSensorRadius = kAimSensorRadius * s;
  // The ball's 40-unit frame is displayed at × s, and the engine's ball size
  // takes the scale once more.
  g.ballSpan = kBallFrame * s * s;
  g.lastBallX = art.sideCushionWidth - 40;
  g.powerSpan = (art.tableTopWidth + art.tableTopHeight) * s * game::POWER_FACTOR;

  const double T = art.tableTopWidth * s;
  const double cx = g.centre.x, cy = g.centre.y;
  const double leftEndX = cx - T / 2 + kEndCushionInset;
  const double rightEndX = cx + T / 2 - kEndCushionInset;
  const double sideDx = kSideCushionX * s, sideDy = kSideCushionY * s;
  g.cushions = {{
      {CushionKind::End, {leftEndX, cy}, 0, endCushionShape(s)},
      {CushionKind::End, {rightEndX, cy}, 180, endCushionShape(s)},
      {CushionKind::Side, {cx - sideDx, cy - sideDy}, 0, sideCushionShape(s)},
      {CushionKind::Side, {cx + sideDx, cy - sideDy}, 0, sideCushionShape(s)},
      {CushionKind::Side, {cx - sideDx, cy + sideDy}, 180, sideCushionShape(s)},
      {CushionKind::Side, {cx + sideDx, cy + sideDy}, 180, sideCushionShape(s)},
  }};

  // Half the displayed cushion size, multiplied by s a second time.
  const double endHalf = art.endCushionWidth * s / 2 * s;
  const double sideHalf = art.sideCushionHeight * s / 2 * s;
  // For a 1160 × 782 area and the default art, s is 1 and the end cushions stand at x = 96 and
  // 1064, so the width is 1042 − 118 = 924.
  g.tableWidth = (rightEndX - endHalf) - (leftEndX + endHalf);
  g.tableHeight = (g.cushions[4].position.y - sideHalf) - (g.cushions[2].position.y + sideHalf);

  for (int c = 1; c <= 3; ++c) {
    for (int r = 1; r <= 2; ++r) {
      Pocket p;
      // Numbers run down each column before moving right: column 2, row 1 gives 1 + 2 = 3, the top
      // middle.
      p.index = r + 2 * (c - 1);
      p.centre = {cx + (c - 2) * kPocketColumnStep * s, cy + (r - 1.5) * kPocketRowStep * s};
      p.radius = kPocketRadius * s;
      g.pockets[static_cast<std::size_t>(p.index - 1)] = p;
    }
  }

  // Half a ball span inside the table's edges: a width of 924 and a span of 40 in a 1160 area give
  // 138 to 1022.
  g.placement.left = (w - g.tableWidth + g.ballSpan) / 2;
  g.placement.right = (w + g.tableWidth - g.ballSpan) / 2;
  g.placement.top = (h - g.tableHeight + g.ballSpan) / 2;
  g.placement.bottom = (h + g.tableHeight - g.ballSpan) / 2;
  return g;
}

TableGeometry makeTableGeometry(const game::Globals& globals, const ArtSizes& art) {
  TableGeometry g = makeTableGeometry(globals.W, globals.H, art);
  g.cueStart = {globals.CUEBALL_X, globals.CUEBALL_Y};
  return g;
}

}  // namespace game::table
