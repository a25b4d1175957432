/*
 * Derives the screen's rectangle from the stage's letterbox, then sizes and centres an image from
 * that same rectangle.
 */
#include "game/shell/screen_fill.h"

#include <algorithm>

#include "engine/display/bitmap.h"

namespace game {

engine::Rect wholeScreen(const engine::Stage& stage) {
  const engine::Letterbox& lb = stage.letterbox();
  return engine::Rect{lb.screenOriginX, lb.screenOriginY, lb.visibleWidth, lb.visibleHeight};
}

void coverScreen(engine::Image& image, const engine::Stage& stage) {
  const engine::Rect s = wholeScreen(stage);
  const auto& b = image.bitmap();
  if (!b || b->width() <= 0 || b->height() <= 0) return;
  // The larger ratio leaves no gap: a 100 x 50 bitmap on a 200 x 200 screen takes k = 4, giving
  // 400 x 200.
  const double k = std::max(s.width / b->width(), s.height / b->height());
  image.setSize(b->width() * k, b->height() * k);
  image.setScale(1, 1);
  image.setAnchor(0.5, 0.5);
  image.setPosition(s.x + s.width / 2, s.y + s.height / 2);
}

}  // namespace game
