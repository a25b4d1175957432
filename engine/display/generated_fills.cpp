/*
 * Draws circular glows and rays as untextured triangle fans whose colours run from centre to rim.
 * Both shapes find their centre one radius in from the corner of the anchored box, so changing the
 * anchors shifts them. The alpha handed down is multiplied into both end colours.
 */
#include "engine/display/generated_fills.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/display/draw_context.h"

namespace engine {

void RadialGlow::render(DrawContext& ctx, const Affine& m, float alpha) const {
  const Rect b = anchoredBox();
  const Point c{b.x + def_.radius, b.y + def_.radius};
  const int n = 48;
  std::vector<Point> rim;
  rim.reserve(n + 1);
  // Runs to n inclusive so the last point returns to the first angle; the fan does not close
  // itself.
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    rim.push_back({c.x + def_.radius * std::cos(a), c.y + def_.radius * std::sin(a)});
  }
  ctx.fan(m, c, rim, withAlpha(def_.inner, alpha), withAlpha(def_.outer, alpha), def_.blend);
}

void SunBeam::render(DrawContext& ctx, const Affine& m, float alpha) const {
  if (def_.rays < 1) return;
  const Rect b = anchoredBox();
  const Point c{b.x + def_.radius, b.y + def_.radius};
  const double sector = 2 * std::numbers::pi / def_.rays;
  const double lit = sector * std::clamp(def_.rayFraction, 0.0, 1.0);
  for (int i = 0; i < def_.rays; ++i) {
    // Each ray is centred on its sector's angle. With 12 rays and a fraction of 0.5, a sector is
    // 30 degrees and the first ray runs from -7.5 to 7.5.
    const double a0 = i * sector - lit / 2, a1 = a0 + lit;
    const Point rim[3] = {{c.x + def_.radius * std::cos(a0), c.y + def_.radius * std::sin(a0)},
                          {c.x + def_.radius * std::cos((a0 + a1) / 2), c.y + def_.radius * std::sin((a0 + a1) / 2)},
                          {c.x + def_.radius * std::cos(a1), c.y + def_.radius * std::sin(a1)}};
    ctx.fan(m, c, rim, withAlpha(def_.centre, alpha), withAlpha(def_.rim, alpha), def_.blend);
  }
}

}  // namespace engine
