#pragma once
// A full-screen black layer with one round hole, used to point at a single
// control: the circle mask turned inside out on a screen-sized rectangle,
// with four plain strips dimming what lies beyond the mask's square.
#include <vector>

#include "engine/display/geometry.h"

namespace engine {
class Assets;
class Group;
class RectShape;
}  // namespace engine

namespace game {

class HoleDimmer {
 public:
  // Builds the layer into `parent`, W × H, at the given alpha. `screen`, the
  // whole screen in content units when it is larger than W × H (letterbox
  // bands), is dimmed beyond W × H as well.
  HoleDimmer(engine::Group& parent, engine::Assets& assets, double W, double H, double alpha,
             const engine::Rect& screen = {});

  // Centres the hole at (x, y), the circle mask scaled by (sx, sy).
  void setHole(double x, double y, double sx, double sy);

  double x() const { return x_; }
  double y() const { return y_; }
  double scaleX() const { return sx_; }
  double scaleY() const { return sy_; }
  engine::RectShape& layer() const { return *black_; }

 private:
  void layoutFrame();
  double W_, H_;
  engine::RectShape* black_ = nullptr;
  std::vector<engine::RectShape*> frame_;  // above, below, left, right
  double x_ = 0, y_ = 0, sx_ = 1, sy_ = 1;
};

}  // namespace game
