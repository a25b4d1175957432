#pragma once
// Plain 2D geometry in content units: y down, angles in degrees clockwise.
#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

struct Point {
  double x = 0, y = 0;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  double right() const { return x + width; }
  double bottom() const { return y + height; }
  bool empty() const { return width <= 0 || height <= 0; }
  bool contains(Point p) const { return p.x >= x && p.x <= right() && p.y >= y && p.y <= bottom(); }
  bool intersects(const Rect& o) const {
    return x <= o.right() && o.x <= right() && y <= o.bottom() && o.y <= bottom();
  }
  // Smallest rectangle holding both.
  Rect unite(const Rect& o) const {
    const double l = std::min(x, o.x), t = std::min(y, o.y);
    return Rect{l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
  }
};

// Affine map: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine translate(double x, double y) { return Affine{1, 0, 0, 1, x, y}; }
  static Affine scale(double sx, double sy) { return Affine{sx, 0, 0, sy, 0, 0}; }
  // Clockwise on screen because y points down.
  static Affine rotateDeg(double deg) {
    const double r = deg * std::numbers::pi / 180.0;
    const double cs = std::cos(r), sn = std::sin(r);
    return Affine{cs, sn, -sn, cs, 0, 0};
  }
  // (*this) after o: apply o first, then this.
  Affine operator*(const Affine& o) const {
    return Affine{a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                  b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  Point apply(Point p) const { return Point{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  double determinant() const { return a * d - b * c; }
  // Inverse; a degenerate map (zero scale) gives the identity and ok=false.
  Affine inverse(bool* ok = nullptr) const {
    const double det = determinant();
    if (std::abs(det) < 1e-12) {
      if (ok) *ok = false;
      return Affine{};
    }
    if (ok) *ok = true;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return Affine{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
  }
  // Axis-aligned bounds of a transformed rectangle.
  Rect mapRect(const Rect& r) const {
    const Point p[4] = {apply({r.x, r.y}), apply({r.right(), r.y}), apply({r.right(), r.bottom()}),
                        apply({r.x, r.bottom()})};
    double l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
    for (const auto& q : p) {
      l = std::min(l, q.x);
      t = std::min(t, q.y);
      rr = std::max(rr, q.x);
      bb = std::max(bb, q.y);
    }
    return Rect{l, t, rr - l, bb - t};
  }
};

enum class BlendMode { Normal, Add };

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
};

}  // namespace engine
