#include "game/table/sim/pro/layout.h"

#include <stdexcept>

namespace game::table::pro {

namespace {

double maxX(const std::vector<Point>& v) {
  double m = v.at(0).x;
  for (const Point& p : v) m = p.x > m ? p.x : m;
  return m;
}
double minX(const std::vector<Point>& v) {
  double m = v.at(0).x;
  for (const Point& p : v) m = p.x < m ? p.x : m;
  return m;
}
double maxY(const std::vector<Point>& v) {
  double m = v.at(0).y;
  for (const Point& p : v) m = p.y > m ? p.y : m;
  return m;
}
double minY(const std::vector<Point>& v) {
  double m = v.at(0).y;
  for (const Point& p : v) m = p.y < m ? p.y : m;
  return m;
}

}  // namespace

ProLayout makeProLayout(const TableGeometry& g) {
  // Cushions: left end, right end, top-left, top-right, bottom-left, bottom-right.
  std::vector<std::vector<Point>> polys;
  for (const Cushion& c : g.cushions) polys.push_back(cushionWorldVertices(c));
  const double left = maxX(polys[0]), right = minX(polys[1]);
  const double top = maxY(polys[2]), bottom = minY(polys[4]);
  if (!(right > left) || !(bottom > top)) throw std::invalid_argument("pro table: the cushions leave no cloth");

  ProLayout out;
  out.frame.centre = {(left + right) / 2, (top + bottom) / 2};
  out.frame.unitsPerMetre = (right - left) / kPlayingLength;
  out.ballRadius = g.ballRadius / out.frame.unitsPerMetre;
  out.layout.halfLength = kPlayingLength / 2;
  out.layout.halfWidth = (bottom - top) / 2 / out.frame.unitsPerMetre;

  for (std::size_t c = 0; c < polys.size(); ++c) {
    std::vector<Vec2> v;
    Vec2 mid{};
    for (const Point& p : polys[c]) v.push_back(out.frame.toMetres(p));
    for (const Vec2& p : v) mid = mid + (1.0 / static_cast<double>(v.size())) * p;
    for (std::size_t k = 0; k < v.size(); ++k) {
      Segment s;
      s.a = v[k];
      s.b = v[(k + 1) % v.size()];
      s.cushion = static_cast<int>(c) + 1;
      const Vec2 d = s.b - s.a;
      const double len = norm(d);
      if (!(len > 0)) continue;
      s.normal = {-d.y / len, d.x / len};
      // The polygons are convex: out of the polygon is away from its middle.
      if (dot(s.normal, mid - s.a) > 0) s.normal = -s.normal;
      out.layout.segments.push_back(s);
    }
  }
  for (const game::table::Pocket& p : g.pockets)
    out.layout.pockets.push_back({out.frame.toMetres(p.centre), p.radius / out.frame.unitsPerMetre, p.index});

  // The pocket's liner: a cushion's back corner that stands beside a hole,
  // a little more than a ball's radius from its edge, leaves a channel a
  // ball rolling along the rail can slip through to behind the cushions.
  // A short wall from that corner towards the hole's centre, twice the
  // channel's width and a millimetre, closes it without reaching into the
  // way of a ball dropping; one that meets it turns back over the hole.
  const double R = out.ballRadius;
  const std::size_t faces = out.layout.segments.size();
  for (const Pocket& pk : out.layout.pockets) {
    for (std::size_t k = 0; k < faces; ++k) {
      const Segment s = out.layout.segments[k];
      const Vec2 c = s.a;  // each polygon corner is some edge's start
      const bool behind = c.x > out.layout.halfLength + 1e-9 || c.x < -out.layout.halfLength - 1e-9 ||
                          c.y > out.layout.halfWidth + 1e-9 || c.y < -out.layout.halfWidth - 1e-9;
      const Vec2 d = c - pk.centre;
      const double dist = norm(d);
      const double channel = dist - R - pk.dropRadius;
      if (!behind || !(channel > 0) || !(channel < R)) continue;
      const Vec2 inner = c - ((channel + 5e-4) / dist) * d;
      const Vec2 along = inner - c;
      const double len = norm(along);
      const Vec2 n{-along.y / len, along.x / len};
      out.layout.segments.push_back({c, inner, n, s.cushion});
      out.layout.segments.push_back({inner, c, -n, s.cushion});
    }
  }
  return out;
}

}  // namespace game::table::pro
