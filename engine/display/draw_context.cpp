/*
 * Turns rectangles, outlines, rims and lines into indexed triangles and passes them to the
 * renderer. Points are mapped by the caller's transform as each vertex is built, while colour
 * blending and line widths are worked out beforehand in local units. Apart from the rectangle,
 * shapes are built in two shared scratch vectors, cleared at the start of each call so their
 * capacity is reused; one context therefore cannot build two shapes at the same time.
 */
#include "engine/display/draw_context.h"

#include <cmath>

namespace engine {
namespace {

Vertex vertex(const Affine& m, Point p, Color c, float u = 0, float v = 0) {
  const Point q = m.apply(p);
  return Vertex{static_cast<float>(q.x), static_cast<float>(q.y), c, u, v};
}

Color lerp(Color a, Color b, double t) {
  // Values outside 0..1 hold the end colours rather than running past them.
  if (t <= 0) return a;
  if (t >= 1) return b;
  const float f = static_cast<float>(t);
  return Color{a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}

}  // namespace

void DrawContext::quad(const Affine& m, const Rect& r, const Bitmap* bitmap, const Rect& uv, Color top, Color bottom,
                       BlendMode blend) {
  const float u0 = static_cast<float>(uv.x), v0 = static_cast<float>(uv.y);
  const float u1 = static_cast<float>(uv.right()), v1 = static_cast<float>(uv.bottom());
  const Vertex v[4] = {vertex(m, {r.x, r.y}, top, u0, v0), vertex(m, {r.right(), r.y}, top, u1, v0),
                       vertex(m, {r.right(), r.bottom()}, bottom, u1, v1),
                       vertex(m, {r.x, r.bottom()}, bottom, u0, v1)};
  // Corners run top left, top right, bottom right, bottom left, so the two triangles share the
  // diagonal from 0 to 2.
  static const int idx[6] = {0, 1, 2, 0, 2, 3};
  renderer_.drawTriangles(bitmap, v, idx, blend);
}

void DrawContext::convex(const Affine& m, std::span<const Point> outline, Color top, Color bottom, double yTop,
                         double yBottom, BlendMode blend) {
  if (outline.size() < 3) return;
  verts_.clear();
  idx_.clear();
  Point c;
  for (auto p : outline) {
    c.x += p.x;
    c.y += p.y;
  }
  // The hub is the average of the outline points, which lies inside a convex outline, so the fan's
  // triangles do not overlap.
  c.x /= static_cast<double>(outline.size());
  c.y /= static_cast<double>(outline.size());
  const double span = yBottom - yTop;
  // A span of zero or less gives `top` throughout and avoids dividing by zero. With yTop -10 and
  // yBottom 30, y = 0 gives t = 0.25.
  auto colorAt = [&](double y) { return span > 0 ? lerp(top, bottom, (y - yTop) / span) : top; };
  verts_.push_back(vertex(m, c, colorAt(c.y)));
  for (auto p : outline) verts_.push_back(vertex(m, p, colorAt(p.y)));
  const int n = static_cast<int>(outline.size());
  for (int i = 0; i < n; ++i) {
    idx_.push_back(0);
    idx_.push_back(1 + i);
    // The modulo closes the outline: with four points the last triangle is 0, 4, 1.
    idx_.push_back(1 + (i + 1) % n);
  }
  renderer_.drawTriangles(nullptr, verts_, idx_, blend);
}

void DrawContext::fan(const Affine& m, Point centre, std::span<const Point> rim, Color centreColor, Color rimColor,
                      BlendMode blend) {
  if (rim.size() < 2) return;
  verts_.clear();
  idx_.clear();
  verts_.push_back(vertex(m, centre, centreColor));
  for (auto p : rim) verts_.push_back(vertex(m, p, rimColor));
  const int n = static_cast<int>(rim.size());
  // Unlike convex(), the rim is not closed: three rim points give two triangles, and a full circle
  // must repeat its first point at the end.
  for (int i = 0; i + 1 < n; ++i) {
    idx_.push_back(0);
    idx_.push_back(1 + i);
    idx_.push_back(2 + i);
  }
  renderer_.drawTriangles(nullptr, verts_, idx_, blend);
}

void DrawContext::polyline(const Affine& m, std::span<const Point> pts, bool closed, double width, Color color) {
  if (pts.size() < 2 || width <= 0) return;
  verts_.clear();
  idx_.clear();
  const std::size_t n = pts.size();
  // A closed line has one more segment, from the last point back to the first.
  const std::size_t segs = closed ? n : n - 1;
  const double h = width / 2;
  for (std::size_t i = 0; i < segs; ++i) {
    const Point a = pts[i], b = pts[(i + 1) % n];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    // Repeated points have no direction, and the division by the length below needs it above zero.
    if (len <= 0) continue;
    // Extend each segment by half the width so corners close.
    const double ux = dx / len * h, uy = dy / len * h;
    // The normal is the direction turned a quarter turn, also half a width long. From (0, 0) to
    // (10, 0) at width 2, the corners span x -1..11 and y -1..1.
    const double nx = -uy, ny = ux;
    // Taken before the four corners are added, so the indices below point at this segment's own
    // vertices.
    const int base = static_cast<int>(verts_.size());
    verts_.push_back(vertex(m, {a.x - ux + nx, a.y - uy + ny}, color));
    verts_.push_back(vertex(m, {b.x + ux + nx, b.y + uy + ny}, color));
    verts_.push_back(vertex(m, {b.x + ux - nx, b.y + uy - ny}, color));
    verts_.push_back(vertex(m, {a.x - ux - nx, a.y - uy - ny}, color));
    for (int k : {0, 1, 2, 0, 2, 3}) idx_.push_back(base + k);
  }
  renderer_.drawTriangles(nullptr, verts_, idx_, BlendMode::Normal);
}

}  // namespace engine
