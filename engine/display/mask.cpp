// Drawing and placing luminance masks.

#include "engine/display/bitmap.h"
#include "engine/display/display_object.h"
#include "engine/display/draw_context.h"

namespace engine {

void DisplayObject::setMask(std::shared_ptr<Bitmap> mask) {
  if (!mask) {
    mask_.reset();
    return;
  }
  // Settings already present are kept, so swapping one mask for another preserves its offset,
  // rotation and scale. Passing null drops them together with the bitmap.
  if (!mask_) mask_ = std::make_unique<MaskSettings>();
  mask_->bitmap = std::move(mask);
}

Affine DisplayObject::maskTransform() const {
  if (!mask_) return Affine{};
  // Groups have no box of their own: their mask sits on their origin.
  Point c{0, 0};
  if (!isGroup()) {
    const Rect box = localBounds();
    c = Point{box.x + box.width / 2, box.y + box.height / 2};
  }
  // Read from right to left: the mask is scaled, turned about its own centre, then moved. Its x
  // and y offsets are therefore not affected by its scale or rotation.
  return Affine::translate(c.x + mask_->x, c.y + mask_->y) * Affine::rotateDeg(mask_->rotation) *
         Affine::scale(mask_->scaleX, mask_->scaleY);
}

Rect DisplayObject::maskRect() const {
  if (!mask_ || !mask_->bitmap) return Rect{};
  const double w = mask_->bitmap->width(), h = mask_->bitmap->height();
  return maskTransform().mapRect(Rect{-w / 2, -h / 2, w, h});
}

void DisplayObject::draw(DrawContext& ctx, const Affine& m, float alpha) const {
  if (!mask_ || !mask_->bitmap) {
    render(ctx, m, alpha);
    return;
  }
  const double w = mask_->bitmap->width(), h = mask_->bitmap->height();
  const Affine mm = m * maskTransform();
  const Rect local{-w / 2, -h / 2, w, h};
  Renderer& r = ctx.renderer();
  // The clip must be in force before beginLayer(), as it bounds what the layer composites. It is
  // popped after either branch, which keeps the clip stack balanced.
  r.pushClip(mm.mapRect(local));
  if (r.beginLayer()) {
    render(ctx, m, alpha);
    Vertex v[4];
    // Corners run from the top left in step with uv. The order matters beyond the triangles:
    // software masking derives the mask's axes from corners 0, 1 and 3.
    const Point p[4] = {
        {local.x, local.y}, {local.right(), local.y}, {local.right(), local.bottom()}, {local.x, local.bottom()}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      const Point q = mm.apply(p[i]);
      v[i] = Vertex{static_cast<float>(q.x), static_cast<float>(q.y), Color{1, 1, 1, 1}, uv[i][0], uv[i][1]};
    }
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    r.endLayer(mask_->bitmap.get(), v, idx);
  } else {
    render(ctx, m, alpha);
  }
  r.popClip();
}

}  // namespace engine
