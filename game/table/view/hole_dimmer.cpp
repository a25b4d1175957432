#include "game/table/view/hole_dimmer.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/backend/engine.h"
#include "engine/display/bitmap.h"
#include "engine/display/bitmap_ops.h"
#include "engine/display/shapes.h"

namespace game {

namespace {
// The circle mask turned inside out, so the black layer shows everywhere on
// the mask's square but inside the disc.
std::shared_ptr<engine::Bitmap> holeMask(engine::Assets& assets) {
  return engine::invertedAlpha(*assets.mask("IMG/circlemask.png"), "mask:hole");
}
}  // namespace

HoleDimmer::HoleDimmer(engine::Group& parent, engine::Assets& assets, double W, double H, double alpha,
                       const engine::Rect& screen)
    : W_(W), H_(H) {
  // The bands beside the content area: above, below, left, right of it.
  const engine::Rect bands[] = {{screen.x, screen.y, screen.width, -screen.y},
                                {screen.x, H, screen.width, screen.bottom() - H},
                                {screen.x, 0, -screen.x, H},
                                {W, 0, screen.right() - W, H}};
  for (const engine::Rect& b : bands) {
    if (b.width <= 0 || b.height <= 0) continue;
    auto* r = parent.make<engine::RectShape>(b.width, b.height);
    r->setAnchor(0, 0);
    r->setPosition(b.x, b.y);
    r->setFillColor(0, 0, 0, 1);
    r->setAlpha(alpha);
  }
  black_ = parent.make<engine::RectShape>(W, H);
  black_->setAnchor(0, 0);
  black_->setFillColor(0, 0, 0, 1);
  black_->setAlpha(alpha);
  black_->setMask(holeMask(assets));
  for (int i = 0; i < 4; ++i) {
    auto* r = parent.make<engine::RectShape>(1, 1);
    r->setAnchor(0, 0);
    r->setFillColor(0, 0, 0, 1);
    r->setAlpha(alpha);
    frame_.push_back(r);
  }
  layoutFrame();
}

void HoleDimmer::setHole(double x, double y, double sx, double sy) {
  x_ = x;
  y_ = y;
  sx_ = sx;
  sy_ = sy;
  black_->setMaskX(x - W_ / 2.0);
  black_->setMaskY(y - H_ / 2.0);
  black_->setMaskScaleX(sx);
  black_->setMaskScaleY(sy);
  layoutFrame();
}

// Nothing shows outside a mask's square: the strips dim the rest.
void HoleDimmer::layoutFrame() {
  const double W = W_, H = H_;
  const engine::Rect m = black_->maskRect();
  const double l = std::clamp(m.x, 0.0, W), r = std::clamp(m.right(), 0.0, W);
  const double t = std::clamp(m.y, 0.0, H), b = std::clamp(m.bottom(), 0.0, H);
  auto set = [](engine::RectShape* s, double x, double y, double w, double h) {
    s->setPosition(x, y);
    s->setSize(std::max(0.0, w), std::max(0.0, h));
    s->setVisible(w > 0 && h > 0);
  };
  if (r <= l || b <= t) {  // the square is off the screen: dim it all
    set(frame_[0], 0, 0, W, H);
    for (int i = 1; i < 4; ++i) set(frame_[i], 0, 0, 0, 0);
    return;
  }
  set(frame_[0], 0, 0, W, t);          // above
  set(frame_[1], 0, b, W, H - b);      // below
  set(frame_[2], 0, t, l, b - t);      // left
  set(frame_[3], r, t, W - r, b - t);  // right
}

}  // namespace game
