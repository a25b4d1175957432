#pragma once
// Vector shapes: rectangles, rounded rectangles, circles, polygons and
// lines. Fill is a colour or a vertical gradient; an optional stroke is
// drawn centred on the outline.
#include <vector>

#include "engine/display/display_object.h"

namespace engine {

class Shape : public DisplayObject {
 public:
  void setFillColor(Color c) { fillTop_ = fillBottom_ = c; }
  void setFillColor(float r, float g, float b, float a = 1) { setFillColor(Color{r, g, b, a}); }
  // Vertical gradient from the top edge to the bottom edge.
  void setFillGradient(Color top, Color bottom) {
    fillTop_ = top;
    fillBottom_ = bottom;
  }
  Color fillColor() const { return fillTop_; }
  void setStrokeColor(Color c) { stroke_ = c; }
  void setStrokeColor(float r, float g, float b, float a = 1) { stroke_ = Color{r, g, b, a}; }
  // In the shape's own units; 0 = no stroke.
  void setStrokeWidth(double w) { strokeWidth_ = w; }
  double strokeWidth() const { return strokeWidth_; }
  void setBlendMode(BlendMode b) { blend_ = b; }

  void render(DrawContext& ctx, const Affine& toContent, float alpha) const override;

 protected:
  // Outline in own units (anchor applied), clockwise, convex.
  virtual std::vector<Point> outline() const = 0;
  virtual bool closedOutline() const { return true; }

 private:
  Color fillTop_, fillBottom_;
  Color stroke_{0, 0, 0, 1};
  double strokeWidth_ = 0;
  BlendMode blend_ = BlendMode::Normal;
};

class RectShape : public Shape {
 public:
  RectShape(double w, double h) : w_(w), h_(h) {}
  double width() const override { return w_; }
  double height() const override { return h_; }
  void setSize(double w, double h) {
    w_ = w;
    h_ = h;
  }

 protected:
  std::vector<Point> outline() const override;

 private:
  double w_, h_;
};

class RoundedRect : public Shape {
 public:
  RoundedRect(double w, double h, double radius) : w_(w), h_(h), r_(radius) {}
  double width() const override { return w_; }
  double height() const override { return h_; }
  void setSize(double w, double h) {
    w_ = w;
    h_ = h;
  }
  double cornerRadius() const { return r_; }

 protected:
  std::vector<Point> outline() const override;

 private:
  double w_, h_, r_;
};

class Circle : public Shape {
 public:
  explicit Circle(double radius) : r_(radius) {}
  double radius() const { return r_; }
  void setRadius(double r) { r_ = r; }
  double width() const override { return 2 * r_; }
  double height() const override { return 2 * r_; }
  bool containsContentPoint(Point content) const override;

 protected:
  std::vector<Point> outline() const override;

 private:
  double r_;
};

// A convex polygon given by its vertices around (0,0) in own units.
class Polygon : public Shape {
 public:
  explicit Polygon(std::vector<Point> vertices);
  double width() const override { return bounds_.width; }
  double height() const override { return bounds_.height; }

 protected:
  std::vector<Point> outline() const override;

 private:
  std::vector<Point> pts_;
  Rect bounds_;
};

// An open polyline; its origin is its first point, anchors do not apply.
class Line : public DisplayObject {
 public:
  // Points in the parent's coordinates; the line's position is the first.
  Line(Point from, Point to);
  void append(Point p);  // parent coordinates, relative to the position
  void setStrokeColor(Color c) { color_ = c; }
  void setStrokeColor(float r, float g, float b, float a = 1) { color_ = Color{r, g, b, a}; }
  void setStrokeWidth(double w) { width_ = w; }
  double strokeWidth() const { return width_; }
  double width() const override { return localBounds().width; }
  double height() const override { return localBounds().height; }
  Rect localBounds() const override;
  void render(DrawContext& ctx, const Affine& toContent, float alpha) const override;

 private:
  std::vector<Point> pts_;  // relative to the first point
  Color color_;
  double width_ = 1;
};

}  // namespace engine
