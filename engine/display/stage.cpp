/*
 * Works out how large the content area is, how it maps onto the screen's pixels, and draws the
 * display list through that root. The Letterbox is derived from the content size and pixel size
 * together, so a change of screen size must go through resizeScreen.
 */
#include "engine/display/stage.h"

#include <algorithm>
#include <cmath>

#include "engine/display/draw_context.h"
#include "engine/display/renderer.h"

namespace engine {

ContentSize contentSizeFor(int pxW, int pxH, std::string_view model) {
  if (model == "iPad" || model == "iPad Simulator") return {480, 360};
  const int longSide = std::max(pxW, pxH), shortSide = std::max(1, std::min(pxW, pxH));
  if (longSide > 960) return {568, 320};
  // Integer arithmetic: ceil(320 * r) and ceil(480 / r) with r = long/short
  // must not pick up rounding error (800x600 is exactly 360 high).
  const long L = longSide, S = shortSide;
  // Compares the ratio with 3:2 by cross-multiplying. At exactly 3:2 both flags are false and both
  // formulas run: 960x640 gives 480x320.
  const bool below = 2 * L<3 * S, above = 2 * L> 3 * S;
  const int w = below ? 480 : static_cast<int>((320 * L + S - 1) / S);
  const int h = above ? 320 : static_cast<int>((480 * S + L - 1) / L);
  return {w, h};
}

Letterbox letterboxFor(double contentW, double contentH, int pxW, int pxH) {
  Letterbox lb;
  lb.scale = std::min(pxW / contentW, pxH / contentH);
  // A screen side of zero gives scale 0, which the divisions below cannot take.
  if (lb.scale <= 0) lb.scale = 1;
  lb.offsetX = (pxW - contentW * lb.scale) / 2;
  lb.offsetY = (pxH - contentH * lb.scale) / 2;
  // 480x320 on 1024x768: scale 2.133, offsetY 42.67, so the screen starts at y = -20 and shows 360
  // units.
  lb.screenOriginX = -lb.offsetX / lb.scale;
  lb.screenOriginY = -lb.offsetY / lb.scale;
  lb.visibleWidth = pxW / lb.scale;
  lb.visibleHeight = pxH / lb.scale;
  return lb;
}

Stage::Stage(double contentWidth, double contentHeight, int pxW, int pxH)
    : w_(contentWidth),
      h_(contentHeight),
      pxW_(pxW),
      pxH_(pxH),
      lb_(letterboxFor(contentWidth, contentHeight, pxW, pxH)) {
  scenes_ = root_.make<Group>();
  overlays_ = root_.make<Group>();
  top_ = root_.make<Group>();
}

void Stage::resizeScreen(int pxW, int pxH) {
  pxW_ = pxW;
  pxH_ = pxH;
  lb_ = letterboxFor(w_, h_, pxW, pxH);
}

void Stage::render(Renderer& r) {
  r.beginFrame(background_);
  DrawContext ctx(r);
  root_.render(ctx, root_.localTransform(), static_cast<float>(root_.alpha()));
  r.endFrame();
}

}  // namespace engine
