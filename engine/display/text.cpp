#include "engine/display/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>

#include "engine/display/assets.h"
#include "engine/display/bitmap.h"
#include "engine/display/draw_context.h"

namespace engine {

Text::Text(Assets& assets, TextDef def) : assets_(assets), def_(std::move(def)), top_(def_.color), bottom_(def_.color) {
  assets_.font(def_.font, 8);  // fail now, naming the family, not at first draw
}

Text::~Text() = default;

void Text::setText(const std::string& t) {
  if (t != def_.text) {
    def_.text = t;
    dirty_ = true;
  }
}
void Text::setFontSize(double s) {
  def_.fontSize = s;
  dirty_ = true;
}
void Text::setFont(const std::string& family) {
  assets_.font(family, 8);
  def_.font = family;
  dirty_ = true;
}
void Text::setWrapWidth(double w) {
  def_.wrapWidth = w;
  dirty_ = true;
}
void Text::setAlign(TextAlign a) {
  def_.align = a;
  dirty_ = true;
}

void Text::ensure() const {
  if (!dirty_) return;
  dirty_ = false;
  bitmap_.reset();
  const double scale = assets_.textScale();
  TTF_Font* font = assets_.font(def_.font, static_cast<int>(std::lround(def_.fontSize * scale)));
  w_ = 0;
  h_ = TTF_FontHeight(font) / scale;
  if (def_.text.empty()) {
    w_ = def_.wrapWidth;
    return;
  }
  const int wrapPx = def_.wrapWidth > 0 ? static_cast<int>(std::lround(def_.wrapWidth * scale)) : 0;
  TTF_SetFontWrappedAlign(font, def_.align == TextAlign::Center  ? TTF_WRAPPED_ALIGN_CENTER
                                : def_.align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                 : TTF_WRAPPED_ALIGN_LEFT);
  // Rendered white; the fill colour or gradient is applied per vertex.
  SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font, def_.text.c_str(), SDL_Color{255, 255, 255, 255}, wrapPx);
  if (!s) return;
  if (wrapPx > 0 && s->w < wrapPx) {
    // Keep the wrap width as the box so alignment inside it holds.
    SDL_Surface* wide = SDL_CreateRGBSurfaceWithFormat(0, wrapPx, s->h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    SDL_Rect dst{0, 0, s->w, s->h};
    if (def_.align == TextAlign::Center) dst.x = (wrapPx - s->w) / 2;
    if (def_.align == TextAlign::Right) dst.x = wrapPx - s->w;
    SDL_FillRect(wide, nullptr, SDL_MapRGBA(wide->format, 255, 255, 255, 0));
    SDL_BlitSurface(s, nullptr, wide, &dst);
    SDL_FreeSurface(s);
    s = wide;
  }
  w_ = s->w / scale;
  h_ = s->h / scale;
  bitmap_ = std::make_shared<Bitmap>(s, w_, h_, "text:" + def_.text);
}

double Text::width() const {
  ensure();
  return w_;
}

double Text::height() const {
  ensure();
  return h_;
}

void Text::render(DrawContext& ctx, const Affine& m, float alpha) const {
  ensure();
  if (!bitmap_) return;
  ctx.quad(m, anchoredBox(), bitmap_.get(), Rect{0, 0, 1, 1}, withAlpha(top_, alpha), withAlpha(bottom_, alpha));
}

}  // namespace engine
