/*
 * Draws a bitmap or a sheet frame as one textured quad. Each constructor reduces its source to the
 * same view_ record, so render() follows a single path whatever the source was. The shown size is
 * held apart from the view's untrimmed size, and their ratio stretches the picture at draw time.
 */
#include "engine/display/image.h"

#include "engine/display/bitmap.h"
#include "engine/display/draw_context.h"

namespace engine {

// The pointer is copied into the delegated call, not moved, because the size arguments read it too
// and their evaluation order is not fixed.
Image::Image(std::shared_ptr<Bitmap> bitmap)
    : Image(bitmap, bitmap ? bitmap->width() : 0, bitmap ? bitmap->height() : 0) {}

Image::Image(std::shared_ptr<Bitmap> bitmap, double w, double h) : bitmap_(std::move(bitmap)), w_(w), h_(h) {
  view_.bitmap = bitmap_.get();
  view_.uv = Rect{0, 0, 1, 1};
  view_.width = bitmap_ ? bitmap_->width() : 0;
  view_.height = bitmap_ ? bitmap_->height() : 0;
  view_.placed = Rect{0, 0, view_.width, view_.height};
}

Image::Image(std::shared_ptr<ImageSheet> sheet, int frame) : sheet_(std::move(sheet)) {
  view_ = sheet_->view(frame);
  bitmap_ = sheet_->bitmap();
  w_ = view_.width;
  h_ = view_.height;
  // Dumps name the frame as the frame table does, else by sheet and number.
  frameName_ = sheet_->frameName(frame);
  if (frameName_.empty()) frameName_ = sheet_->name() + "#" + std::to_string(frame);
}

std::string Image::describe() const {
  if (!id.empty()) return id;
  if (sheet_) return frameName_;
  return bitmap_ ? bitmap_->name() : std::string();
}

void Image::render(DrawContext& ctx, const Affine& m, float alpha) const {
  if (!view_.bitmap || view_.width <= 0 || view_.height <= 0) return;
  // Scale the untrimmed box to the displayed size, then place the trimmed part.
  const Rect box = anchoredBox();
  // The early return above keeps these divisions from zero. A frame 50 wide shown 100 wide gives
  // sx = 2, so a trimmed part at x 5, 40 wide, lands 10 into the box, 80 wide.
  const double sx = w_ / view_.width, sy = h_ / view_.height;
  const Rect r{box.x + view_.placed.x * sx, box.y + view_.placed.y * sy, view_.placed.width * sx,
               view_.placed.height * sy};
  const Color c = withAlpha(tint_, alpha);
  ctx.quad(m, r, view_.bitmap, view_.uv, c, c, blend_);
}

}  // namespace engine
