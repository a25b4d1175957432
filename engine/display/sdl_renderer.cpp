#include "engine/display/sdl_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/display/bitmap.h"

namespace engine {
namespace {

Uint8 byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

SDL_BlendMode sdlBlend(BlendMode b) { return b == BlendMode::Add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND; }

// Textures unused this many frames are freed (texts that changed, scenes gone).
constexpr std::int64_t kTextureIdleFrames = 300;

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* r) : r_(r) {}

SdlRenderer::~SdlRenderer() {
  for (auto& [k, c] : textures_) SDL_DestroyTexture(c.tex);
}

void SdlRenderer::setViewport(double scale, double offsetX, double offsetY, double contentWidth,
                              double contentHeight) {
  scale_ = scale;
  ox_ = offsetX;
  oy_ = offsetY;
  cw_ = contentWidth;
  ch_ = contentHeight;
}

void SdlRenderer::beginFrame(Color clear) {
  ++frame_;
  clips_.clear();
  SDL_RenderSetClipRect(r_, nullptr);
  SDL_SetRenderDrawColor(r_, byte(band_.r), byte(band_.g), byte(band_.b), 255);
  SDL_RenderClear(r_);
  SDL_SetRenderDrawColor(r_, byte(clear.r), byte(clear.g), byte(clear.b), 255);
  const SDL_Rect content{static_cast<int>(std::lround(ox_)), static_cast<int>(std::lround(oy_)),
                         static_cast<int>(std::lround(cw_ * scale_)), static_cast<int>(std::lround(ch_ * scale_))};
  SDL_RenderFillRect(r_, &content);
}

SDL_Texture* SdlRenderer::texture(const Bitmap& b) {
  auto it = textures_.find(b.serial());
  if (it != textures_.end()) {
    it->second.lastFrame = frame_;
    return it->second.tex;
  }
  SDL_Texture* t = SDL_CreateTextureFromSurface(r_, b.surface());
  if (!t) return nullptr;
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  textures_[b.serial()] = Cached{t, frame_};
  return t;
}

void SdlRenderer::drawTriangles(const Bitmap* bitmap, std::span<const Vertex> vertices, std::span<const int> indices,
                                BlendMode blend) {
  if (vertices.empty() || indices.empty()) return;
  SDL_Texture* tex = bitmap ? texture(*bitmap) : nullptr;
  if (bitmap && !tex) return;
  if (tex) SDL_SetTextureBlendMode(tex, sdlBlend(blend));
  SDL_SetRenderDrawBlendMode(r_, sdlBlend(blend));
  auto& v = buffer_;
  v.resize(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const Vertex& s = vertices[i];
    v[i].position.x = static_cast<float>(s.x * scale_ + ox_);
    v[i].position.y = static_cast<float>(s.y * scale_ + oy_);
    v[i].color = SDL_Color{byte(s.color.r), byte(s.color.g), byte(s.color.b), byte(s.color.a)};
    v[i].tex_coord.x = s.u;
    v[i].tex_coord.y = s.v;
  }
  SDL_RenderGeometry(r_, tex, v.data(), static_cast<int>(v.size()), indices.data(), static_cast<int>(indices.size()));
}

void SdlRenderer::pushClip(const Rect& c) {
  Rect px{c.x * scale_ + ox_, c.y * scale_ + oy_, c.width * scale_, c.height * scale_};
  if (!clips_.empty()) {
    const Rect& o = clips_.back();
    const double l = std::max(px.x, o.x), t = std::max(px.y, o.y);
    const double r = std::min(px.right(), o.right()), b = std::min(px.bottom(), o.bottom());
    px = Rect{l, t, std::max(0.0, r - l), std::max(0.0, b - t)};
  }
  clips_.push_back(px);
  applyClip();
}

void SdlRenderer::popClip() {
  if (!clips_.empty()) clips_.pop_back();
  applyClip();
}

void SdlRenderer::applyClip() {
  if (clips_.empty()) {
    SDL_RenderSetClipRect(r_, nullptr);
    return;
  }
  const Rect& c = clips_.back();
  SDL_Rect r{static_cast<int>(std::floor(c.x)), static_cast<int>(std::floor(c.y)),
             static_cast<int>(std::ceil(c.width)), static_cast<int>(std::ceil(c.height))};
  if (r.w <= 0 || r.h <= 0) r = SDL_Rect{-10, -10, 1, 1};  // nothing visible
  SDL_RenderSetClipRect(r_, &r);
}

void SdlRenderer::endFrame() {
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (frame_ - it->second.lastFrame > kTextureIdleFrames) {
      SDL_DestroyTexture(it->second.tex);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace engine
