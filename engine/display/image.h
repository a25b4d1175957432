#pragma once
// A bitmap, or one frame of an image sheet, on the display list. Shown at
// its natural size in content units unless given a size.
#include <memory>

#include "engine/display/display_object.h"
#include "engine/display/image_sheet.h"

namespace engine {

class Bitmap;

class Image : public DisplayObject {
 public:
  explicit Image(std::shared_ptr<Bitmap> bitmap);
  Image(std::shared_ptr<Bitmap> bitmap, double w, double h);
  // Frame `frame` (1-based) of the sheet, at its untrimmed size.
  Image(std::shared_ptr<ImageSheet> sheet, int frame);

  double width() const override { return w_; }
  double height() const override { return h_; }
  void setSize(double w, double h) {
    w_ = w;
    h_ = h;
  }
  // Multiplies the bitmap's colours (white = unchanged).
  void setFillColor(Color c) { tint_ = c; }
  void setFillColor(float r, float g, float b, float a = 1) { tint_ = Color{r, g, b, a}; }
  Color fillColor() const { return tint_; }
  void setBlendMode(BlendMode b) { blend_ = b; }
  std::string describe() const override;
  const std::shared_ptr<Bitmap>& bitmap() const { return bitmap_; }

  void render(DrawContext& ctx, const Affine& toContent, float alpha) const override;

 private:
  std::shared_ptr<Bitmap> bitmap_;
  std::shared_ptr<ImageSheet> sheet_;
  FrameView view_;
  std::string frameName_;
  double w_ = 0, h_ = 0;
  Color tint_;
  BlendMode blend_ = BlendMode::Normal;
};

}  // namespace engine
