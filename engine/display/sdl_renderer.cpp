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
  for (auto* t : layers_) SDL_DestroyTexture(t);
  for (auto* t : spareLayers_) SDL_DestroyTexture(t);
}

const char* SdlRenderer::driverName() const {
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(r_, &info) == 0 ? info.name : "?";
}

namespace {
// Layer x mask alpha, colour and alpha alike (the layer is premultiplied).
SDL_BlendMode multiplyByMask() {
  return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                    SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
}
SDL_BlendMode premultiplied() {
  return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                    SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
}
}  // namespace

bool SdlRenderer::beginLayer() {
  if (!SDL_RenderTargetSupported(r_)) return false;
  flush();
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(r_, &w, &h);
  SDL_Texture* t = nullptr;
  while (!spareLayers_.empty() && !t) {
    t = spareLayers_.back();
    spareLayers_.pop_back();
    int tw = 0, th = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
    if (tw != w || th != h) {
      SDL_DestroyTexture(t);
      t = nullptr;
    }
  }
  if (!t) t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!t) return false;
  if (layerSupport_ < 0) {
    // Software renderers cannot compose blend modes: they mask on the CPU.
    layerSupport_ = SDL_SetTextureBlendMode(t, multiplyByMask()) == 0 && SDL_SetTextureBlendMode(t, premultiplied()) == 0;
  }
  layers_.push_back(t);
  SDL_SetRenderTarget(r_, t);
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r_, 0, 0, 0, 0);
  SDL_RenderSetClipRect(r_, nullptr);
  SDL_RenderClear(r_);
  applyClip();
  return true;
}

void SdlRenderer::endLayer(const Bitmap* mask, std::span<const Vertex> vertices, std::span<const int> indices) {
  if (layers_.empty()) return;
  flush();
  SDL_Texture* layer = layers_.back();
  if (layerSupport_ == 1) {
    if (mask) {
      if (SDL_Texture* mt = texture(*mask)) {
        SDL_SetTextureBlendMode(mt, multiplyByMask());
        auto& v = buffer_;
        v.resize(vertices.size());
        for (std::size_t i = 0; i < vertices.size(); ++i) {
          v[i].position.x = static_cast<float>(vertices[i].x * scale_ + ox_);
          v[i].position.y = static_cast<float>(vertices[i].y * scale_ + oy_);
          v[i].color = SDL_Color{255, 255, 255, 255};
          v[i].tex_coord.x = vertices[i].u;
          v[i].tex_coord.y = vertices[i].v;
        }
        SDL_RenderGeometry(r_, mt, v.data(), static_cast<int>(v.size()), indices.data(),
                           static_cast<int>(indices.size()));
        clearAroundQuad();
      }
    }
    layers_.pop_back();
    SDL_SetRenderTarget(r_, layers_.empty() ? nullptr : layers_.back());
    applyClip();
    SDL_SetTextureBlendMode(layer, premultiplied());
    SDL_RenderCopy(r_, layer, nullptr, nullptr);
  } else {
    maskOnCpu(mask, vertices);
  }
  spareLayers_.push_back(layer);
}

void SdlRenderer::clearAroundQuad() {
  // The clip is the mask's bounding box; a turned mask leaves four corner
  // triangles of it uncovered, which must hide too. Each lies between a
  // box corner and the quad's two extreme vertices next to it.
  if (buffer_.size() != 4) return;
  const SDL_Vertex* q = buffer_.data();
  int top = 0, right = 0, bottom = 0, left = 0;
  for (int i = 1; i < 4; ++i) {
    if (q[i].position.y < q[top].position.y) top = i;
    if (q[i].position.x > q[right].position.x) right = i;
    if (q[i].position.y > q[bottom].position.y) bottom = i;
    if (q[i].position.x < q[left].position.x) left = i;
  }
  const float l = q[left].position.x, r = q[right].position.x, t = q[top].position.y, b = q[bottom].position.y;
  const SDL_FPoint pts[12] = {{l, t}, q[left].position,  q[top].position,    {r, t}, q[top].position,    q[right].position,
                              {r, b}, q[right].position, q[bottom].position, {l, b}, q[bottom].position, q[left].position};
  SDL_Vertex v[12];
  for (int i = 0; i < 12; ++i) v[i] = SDL_Vertex{pts[i], SDL_Color{0, 0, 0, 0}, SDL_FPoint{0, 0}};
  SDL_SetRenderDrawBlendMode(r_, multiplyByMask());
  SDL_RenderGeometry(r_, nullptr, v, 12, nullptr, 0);
}

void SdlRenderer::maskOnCpu(const Bitmap* mask, std::span<const Vertex> quad) {
  // Read the clipped part of the layer, multiply by the mask, and blend it
  // back: the layer holds premultiplied colour, SDL's blend wants straight.
  SDL_Rect area{0, 0, 0, 0};
  SDL_GetRendererOutputSize(r_, &area.w, &area.h);
  if (!clips_.empty()) {
    const Rect& c = clips_.back();
    SDL_Rect clip{static_cast<int>(std::floor(c.x)), static_cast<int>(std::floor(c.y)),
                  static_cast<int>(std::ceil(c.width)), static_cast<int>(std::ceil(c.height))};
    SDL_Rect full = area;
    if (!SDL_IntersectRect(&full, &clip, &area)) area = SDL_Rect{0, 0, 0, 0};
  }
  SDL_Surface* part = area.w > 0 && area.h > 0
                          ? SDL_CreateRGBSurfaceWithFormat(0, area.w, area.h, 32, SDL_PIXELFORMAT_RGBA32)
                          : nullptr;
  if (part) SDL_RenderReadPixels(r_, &area, SDL_PIXELFORMAT_RGBA32, part->pixels, part->pitch);
  layers_.pop_back();
  SDL_SetRenderTarget(r_, layers_.empty() ? nullptr : layers_.back());
  applyClip();
  if (!part) return;
  // Pixel -> mask texture coordinates from the quad's corners 0, 1 and 3.
  const SDL_Surface* ms = mask ? mask->surface() : nullptr;
  double ax = 0, ay = 0, ux = 1, uy = 0, vx = 0, vy = 1, det = 1;
  if (ms && quad.size() >= 4) {
    ax = quad[0].x * scale_ + ox_;
    ay = quad[0].y * scale_ + oy_;
    ux = quad[1].x * scale_ + ox_ - ax;
    uy = quad[1].y * scale_ + oy_ - ay;
    vx = quad[3].x * scale_ + ox_ - ax;
    vy = quad[3].y * scale_ + oy_ - ay;
    det = ux * vy - uy * vx;
  }
  for (int y = 0; y < part->h; ++y) {
    Uint8* p = static_cast<Uint8*>(part->pixels) + y * part->pitch;
    for (int x = 0; x < part->w; ++x, p += 4) {
      double m = 1;
      if (ms) {
        m = 0;
        if (std::abs(det) > 1e-12) {
          const double dx = area.x + x + 0.5 - ax, dy = area.y + y + 0.5 - ay;
          const double u = (dx * vy - dy * vx) / det, v = (ux * dy - uy * dx) / det;
          if (u >= 0 && u < 1 && v >= 0 && v < 1) {
            const int mx = std::min(ms->w - 1, static_cast<int>(u * ms->w));
            const int my = std::min(ms->h - 1, static_cast<int>(v * ms->h));
            m = static_cast<const Uint8*>(ms->pixels)[my * ms->pitch + mx * 4 + 3] / 255.0;
          }
        }
      }
      const double a = p[3] / 255.0;
      if (a <= 0 || m <= 0) {
        p[3] = 0;
        continue;
      }
      for (int k = 0; k < 3; ++k) p[k] = static_cast<Uint8>(std::clamp(p[k] / a, 0.0, 255.0));
      p[3] = static_cast<Uint8>(std::lround(a * m * 255.0));
    }
  }
  if (SDL_Texture* t = SDL_CreateTextureFromSurface(r_, part)) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(r_, t, nullptr, &area);
    SDL_DestroyTexture(t);
  }
  SDL_FreeSurface(part);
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
  batch_.clear();
  batchIdx_.clear();
  clips_.clear();
  SDL_RenderSetClipRect(r_, nullptr);
  // One full-screen clear with the content colour, then the bands (if any)
  // on top: a second full-screen fill costs as much as a scene's sprites on
  // a software rasteriser.
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r_, byte(clear.r), byte(clear.g), byte(clear.b), 255);
  SDL_RenderClear(r_);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(r_, &w, &h);
  const int l = static_cast<int>(std::lround(ox_)), t = static_cast<int>(std::lround(oy_));
  const int cw = static_cast<int>(std::lround(cw_ * scale_)), ch = static_cast<int>(std::lround(ch_ * scale_));
  SDL_Rect bands[4];
  int n = 0;
  if (l > 0) bands[n++] = SDL_Rect{0, 0, l, h};
  if (l + cw < w) bands[n++] = SDL_Rect{l + cw, 0, w - l - cw, h};
  if (t > 0) bands[n++] = SDL_Rect{0, 0, w, t};
  if (t + ch < h) bands[n++] = SDL_Rect{0, t + ch, w, h - t - ch};
  if (n > 0) {
    SDL_SetRenderDrawColor(r_, byte(band_.r), byte(band_.g), byte(band_.b), 255);
    SDL_RenderFillRects(r_, bands, n);
  }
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
  // Consecutive draws with the same texture and blend go out as one call:
  // a scene of sprites from one sheet is then a handful of draw calls.
  if (!batch_.empty() && (tex != batchTex_ || blend != batchBlend_)) flush();
  batchTex_ = tex;
  batchBlend_ = blend;
  const int base = static_cast<int>(batch_.size());
  for (const Vertex& s : vertices) {
    SDL_Vertex v;
    v.position.x = static_cast<float>(s.x * scale_ + ox_);
    v.position.y = static_cast<float>(s.y * scale_ + oy_);
    v.color = SDL_Color{byte(s.color.r), byte(s.color.g), byte(s.color.b), byte(s.color.a)};
    v.tex_coord.x = s.u;
    v.tex_coord.y = s.v;
    batch_.push_back(v);
  }
  for (int i : indices) batchIdx_.push_back(base + i);
}

void SdlRenderer::flush() {
  if (batch_.empty()) return;
  if (batchTex_) SDL_SetTextureBlendMode(batchTex_, sdlBlend(batchBlend_));
  SDL_SetRenderDrawBlendMode(r_, sdlBlend(batchBlend_));
  SDL_RenderGeometry(r_, batchTex_, batch_.data(), static_cast<int>(batch_.size()), batchIdx_.data(),
                     static_cast<int>(batchIdx_.size()));
  batch_.clear();
  batchIdx_.clear();
}

void SdlRenderer::pushClip(const Rect& c) {
  flush();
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
  flush();
  if (!clips_.empty()) clips_.pop_back();
  applyClip();
}

void SdlRenderer::applyClip() {
  // Always clear first: after switching render targets SDL 2.26 restores a
  // clip it then applies wrongly on OpenGL unless it is set afresh.
  SDL_RenderSetClipRect(r_, nullptr);
  if (clips_.empty()) return;
  const Rect& c = clips_.back();
  SDL_Rect r{static_cast<int>(std::floor(c.x)), static_cast<int>(std::floor(c.y)),
             static_cast<int>(std::ceil(c.width)), static_cast<int>(std::ceil(c.height))};
  if (r.w <= 0 || r.h <= 0) r = SDL_Rect{-10, -10, 1, 1};  // nothing visible
  SDL_RenderSetClipRect(r_, &r);
}

void SdlRenderer::endFrame() {
  flush();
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
