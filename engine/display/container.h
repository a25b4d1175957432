#pragma once
// A clipping container: a group that shows (and lets touches reach) its
// children only inside its own box. Like other objects it has a size and
// anchors; children are placed relative to the box's anchor point. The clip
// is the box's axis-aligned bounds on screen, so a rotated container clips
// to the rectangle around it.
#include "engine/display/group.h"

namespace engine {

class Container : public Group {
 public:
  Container(double w, double h) : w_(w), h_(h) { setAnchor(0.5, 0.5); }
  double width() const override { return w_; }
  double height() const override { return h_; }
  void setSize(double w, double h) {
    w_ = w;
    h_ = h;
  }
  Rect localBounds() const override { return anchoredBox(); }
  bool containsContentPoint(Point content) const override;
  bool childHitsAllowed(Point content) const override { return DisplayObject::containsContentPoint(content); }
  void render(DrawContext& ctx, const Affine& toContent, float alpha) const override;

 private:
  double w_, h_;
};

}  // namespace engine
