/*
 * Turns shape parameters into point lists and hands them to the DrawContext as a convex fill and a
 * polyline stroke. The closed shapes share Shape::render, which asks the subclass for its outline
 * on each call, so a new size or radius shows at the next draw. Line bypasses that path: it stores
 * its points and draws them as one open polyline.
 */
#include "engine/display/shapes.h"

#include <cmath>
#include <numbers>

#include "engine/display/draw_context.h"

namespace engine {

void Shape::render(DrawContext& ctx, const Affine& m, float alpha) const {
  const auto pts = outline();
  const Rect box = anchoredBox();
  if (fillTop_.a > 0 || fillBottom_.a > 0)
    ctx.convex(m, pts, withAlpha(fillTop_, alpha), withAlpha(fillBottom_, alpha), box.y, box.bottom(), blend_);
  if (strokeWidth_ > 0 && stroke_.a > 0) ctx.polyline(m, pts, closedOutline(), strokeWidth_, withAlpha(stroke_, alpha));
}

std::vector<Point> RectShape::outline() const {
  const Rect b = anchoredBox();
  return {{b.x, b.y}, {b.right(), b.y}, {b.right(), b.bottom()}, {b.x, b.bottom()}};
}

std::vector<Point> RoundedRect::outline() const {
  const Rect b = anchoredBox();
  // At most half the shorter side, so neighbouring corners cannot overlap: a 10 by 4 box with
  // radius 5 gets 2.
  const double r = std::clamp(r_, 0.0, std::min(w_, h_) / 2);
  if (r <= 0) return {{b.x, b.y}, {b.right(), b.y}, {b.right(), b.bottom()}, {b.x, b.bottom()}};
  std::vector<Point> pts;
  const int steps = 8;
  const Point centres[4] = {
      {b.right() - r, b.y + r}, {b.right() - r, b.bottom() - r}, {b.x + r, b.bottom() - r}, {b.x + r, b.y + r}};
  // Corners clockwise starting at the top right; angle 0 = +x, y down.
  for (int c = 0; c < 4; ++c) {
    const double start = -90.0 + 90.0 * c;
    for (int i = 0; i <= steps; ++i) {
      const double a = (start + 90.0 * i / steps) * std::numbers::pi / 180.0;
      pts.push_back({centres[c].x + r * std::cos(a), centres[c].y + r * std::sin(a)});
    }
  }
  return pts;
}

std::vector<Point> Circle::outline() const {
  const Rect b = anchoredBox();
  const Point c{b.x + r_, b.y + r_};
  // Depends on the radius in own units, not on the transform: radius 5 gives the minimum of 16
  // points, 20 gives 30, 64 and up give 96.
  const int n = std::clamp(static_cast<int>(r_ * 1.5), 16, 96);
  std::vector<Point> pts;
  pts.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    pts.push_back({c.x + r_ * std::cos(a), c.y + r_ * std::sin(a)});
  }
  return pts;
}

bool Circle::containsContentPoint(Point content) const {
  bool ok = false;
  // Testing in own units lets a stretched circle hit as an ellipse; a transform without an inverse
  // hits nothing.
  const Affine inv = contentTransform().inverse(&ok);
  if (!ok) return false;
  const Point p = inv.apply(content);
  const Rect b = anchoredBox();
  const double dx = p.x - (b.x + r_), dy = p.y - (b.y + r_);
  return dx * dx + dy * dy <= r_ * r_;
}

Polygon::Polygon(std::vector<Point> vertices) : pts_(std::move(vertices)) {
  if (pts_.empty()) return;
  // Starting from a vertex rather than 0 keeps the box tight when the polygon lies off the origin.
  double l = pts_[0].x, t = pts_[0].y, r = l, bt = t;
  for (auto p : pts_) {
    l = std::min(l, p.x);
    t = std::min(t, p.y);
    r = std::max(r, p.x);
    bt = std::max(bt, p.y);
  }
  bounds_ = Rect{l, t, r - l, bt - t};
}

std::vector<Point> Polygon::outline() const {
  // Vertices are centred on their bounding box, then anchored.
  const Rect b = anchoredBox();
  std::vector<Point> out;
  out.reserve(pts_.size());
  for (auto p : pts_) out.push_back({p.x - bounds_.x + b.x, p.y - bounds_.y + b.y});
  return out;
}

Line::Line(Point from, Point to) {
  setPosition(from.x, from.y);
  setAnchor(0, 0);
  pts_ = {{0, 0}, {to.x - from.x, to.y - from.y}};
}

// Reads the position at the time of the call: with the line at (10, 10), appending (15, 30) stores
// (5, 20).
void Line::append(Point p) { pts_.push_back({p.x - x(), p.y - y()}); }

Rect Line::localBounds() const {
  // Zero is a valid start because the first point is (0, 0). Half the stroke goes on each side: a
  // line to (10, 0) of width 4 gives x -2, y -2, 14 by 4.
  double l = 0, t = 0, r = 0, b = 0;
  for (auto p : pts_) {
    l = std::min(l, p.x);
    t = std::min(t, p.y);
    r = std::max(r, p.x);
    b = std::max(b, p.y);
  }
  const double h = width_ / 2;
  return Rect{l - h, t - h, r - l + width_, b - t + width_};
}

void Line::render(DrawContext& ctx, const Affine& m, float alpha) const {
  ctx.polyline(m, pts_, false, width_, withAlpha(color_, alpha));
}

}  // namespace engine
