#pragma once
// What a display object draws with: the renderer plus small helpers that
// turn local geometry into triangles in content units.
#include <span>
#include <vector>

#include "engine/display/renderer.h"

namespace engine {

class DrawContext {
 public:
  explicit DrawContext(Renderer& r) : renderer_(r) {}
  Renderer& renderer() { return renderer_; }

  // The local rectangle mapped by m; colours blend from top to bottom edge.
  void quad(const Affine& m, const Rect& local, const Bitmap* bitmap, const Rect& uv, Color top, Color bottom,
            BlendMode blend = BlendMode::Normal);
  // A convex outline filled as a fan around its centre. Colours blend from
  // `top` at y = yTop to `bottom` at y = yBottom (local units).
  void convex(const Affine& m, std::span<const Point> outline, Color top, Color bottom, double yTop, double yBottom,
              BlendMode blend = BlendMode::Normal);
  // A line of the given width (content-independent, local units) along pts.
  void polyline(const Affine& m, std::span<const Point> pts, bool closed, double width, Color color);
  // A fan with its own colour at the centre and at the rim (glows).
  void fan(const Affine& m, Point centre, std::span<const Point> rim, Color centreColor, Color rimColor,
           BlendMode blend = BlendMode::Normal);

 private:
  Renderer& renderer_;
  std::vector<Vertex> verts_;
  std::vector<int> idx_;
};

// Multiplies the colour's alpha.
inline Color withAlpha(Color c, float alpha) {
  c.a *= alpha;
  return c;
}

}  // namespace engine
