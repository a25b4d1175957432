#pragma once
// A TTF text: font by family name, size in content units, colour or
// vertical gradient fill, optional wrap width and alignment. The bitmap is
// rendered again only when something that shapes it changes.
#include <memory>
#include <string>

#include "engine/display/display_object.h"

namespace engine {

class Assets;
class Bitmap;

enum class TextAlign { Left, Center, Right };

// The platform's own fonts: the default family and its bold face.
inline constexpr const char* kSystemFont = "";
inline constexpr const char* kSystemFontBold = "DejaVu Sans Bold";

struct TextDef {
  std::string text;
  std::string font;      // family; "" = default
  double fontSize = 14;  // content units
  double wrapWidth = 0;  // 0 = one line per "\n"
  TextAlign align = TextAlign::Left;
  Color color{1, 1, 1, 1};
};

class Text : public DisplayObject {
 public:
  // Throws AssetError when the font family cannot be found.
  Text(Assets& assets, TextDef def);
  ~Text() override;

  const std::string& text() const { return def_.text; }
  void setText(const std::string& t);
  double fontSize() const { return def_.fontSize; }
  void setFontSize(double s);
  void setFont(const std::string& family);
  void setWrapWidth(double w);
  void setAlign(TextAlign a);
  void setFillColor(Color c) { top_ = bottom_ = c; }
  void setFillColor(float r, float g, float b, float a = 1) { setFillColor(Color{r, g, b, a}); }
  void setFillGradient(Color top, Color bottom) {
    top_ = top;
    bottom_ = bottom;
  }
  Color fillColor() const { return top_; }

  // The rendered size (the wrap width when one is set).
  double width() const override;
  double height() const override;
  std::string describe() const override { return id.empty() ? def_.text : id; }
  void render(DrawContext& ctx, const Affine& toContent, float alpha) const override;

 private:
  void ensure() const;

  Assets& assets_;
  TextDef def_;
  Color top_, bottom_;
  mutable std::shared_ptr<Bitmap> bitmap_;
  mutable std::shared_ptr<Bitmap> colourBitmap_;  // emoji, drawn in their own colours
  mutable bool dirty_ = true;
  mutable double w_ = 0, h_ = 0;
};

}  // namespace engine
