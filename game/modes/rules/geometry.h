#pragma once

// Plane geometry for aiming. Positions are content units, angles are degrees
// measured from +x towards +y (clockwise on screen, y grows downwards).

namespace rules {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Length of the vector (vx, vy).
double getVelocity(double vx, double vy);

// Distance between (x1, y1) and (x2, y2).
double getDistance(double x1, double y1, double x2, double y2);

// Direction from point 1 to point 2, in [0, 360). Two equal points give 0.
double getAngle(double x1, double y1, double x2, double y2);

// (a² + b² − c²) / (2ab): cosine of the angle opposite side c.
double cosineFormula(double a, double b, double c);

inline double getDistance(Point a, Point b) { return getDistance(a.x, a.y, b.x, b.y); }
inline double getAngle(Point from, Point to) { return getAngle(from.x, from.y, to.x, to.y); }

}  // namespace rules
