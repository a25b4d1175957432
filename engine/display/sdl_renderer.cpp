#include "engine/display/sdl_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/display/bitmap.h"

namespace engine {
namespace {

Uint8 byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

SDL_BlendMode sdlBlend(BlendMode b) { return b == BlendMode::Add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND; }

// Textures unused this many frames (2 s) are freed: texts that changed, the
// art of a scene left behind (the driver holds each one in memory).
constexpr std::int64_t kTextureIdleFrames = 120;

// Top-level masked layers of a frame whose results are kept for the next.
constexpr int kCachedLayers = 4;

// Leading draws are cached once they covered at least this many screens:
// a copy of the cache costs about one opaque screen.
constexpr double kCacheMinScreens = 1.0;

double triangleArea(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c) {
  const double ux = b.position.x - a.position.x, uy = b.position.y - a.position.y;
  const double vx = c.position.x - a.position.x, vy = c.position.y - a.position.y;
  return std::abs(ux * vy - uy * vx) / 2;
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* r) : r_(r) {}

SdlRenderer::~SdlRenderer() {
  if (cache_) SDL_DestroyTexture(cache_);
  for (auto& e : layerCache_)
    if (e.tex) SDL_DestroyTexture(e.tex);
  for (auto& [k, c] : textures_) SDL_DestroyTexture(c.tex);
  for (auto& [k, a] : atlases_)
    if (a.tex) SDL_DestroyTexture(a.tex);
  for (auto* t : retired_) SDL_DestroyTexture(t);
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
  closeRun();
  flush();
  if (recording_) materialise();  // a layer inside the recorded one
  if (layers_.empty() && !clips_.empty() && layerIndex_ < kCachedLayers) {
    // Its draws wait until endLayer(): when they and the mask are those of
    // this layer's last frame, its masked result is copied again.
    recording_ = true;
    rec_.reset(Backdrop{});
    return true;
  }
  return openLayer(-1);
}

void SdlRenderer::materialise() {
  // Something inside the recorded layer needs it real: open it now and draw
  // what was recorded. Its result is not kept.
  recording_ = false;
  const int slot = layerIndex_++;
  if (slot >= static_cast<int>(layerCache_.size())) layerCache_.resize(static_cast<std::size_t>(slot) + 1);
  layerCache_[static_cast<std::size_t>(slot)].valid = false;
  // Without a layer after all, the content shows unmasked inside the clip.
  openLayer(-1);
  for (const Cmd& c : rec_.cmds) enqueue(c.tex, c.blend, rec_.verts.data() + c.v0, c.nv, rec_.idx.data() + c.i0, c.ni);
}

bool SdlRenderer::openLayer(int slot) {
  lastLayerFrame_ = frame_;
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
    layerSupport_ =
        SDL_SetTextureBlendMode(t, multiplyByMask()) == 0 && SDL_SetTextureBlendMode(t, premultiplied()) == 0;
  }
  layers_.push_back(t);
  layerSlots_.push_back(slot);
  SDL_SetRenderTarget(r_, t);
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r_, 0, 0, 0, 0);
  SDL_RenderSetClipRect(r_, nullptr);
  if (clips_.empty()) {
    SDL_RenderClear(r_);
  } else {
    // Only the clip is ever composited: clearing the rest of a full-screen
    // layer would cost a screen of fill for a small masked object.
    const SDL_Rect area = layerArea();
    SDL_RenderFillRect(r_, &area);
  }
  applyClip();
  return true;
}

bool SdlRenderer::LayerEntry::matches(const Run& content, std::uint64_t maskSerial, std::span<const Vertex> quad,
                                      std::span<const int> quadIdx, const SDL_Rect& clipRect, int ow, int oh) const {
  if (!valid || !tex || w != ow || h != oh || mask != maskSerial || clip.x != clipRect.x || clip.y != clipRect.y ||
      clip.w != clipRect.w || clip.h != clipRect.h || maskQuad.size() != quad.size() ||
      maskIdx.size() != quadIdx.size() || this->content.cmds.size() != content.cmds.size())
    return false;
  if (std::memcmp(maskQuad.data(), quad.data(), sizeof(Vertex) * quad.size()) != 0 ||
      std::memcmp(maskIdx.data(), quadIdx.data(), sizeof(int) * quadIdx.size()) != 0)
    return false;
  for (std::size_t i = 0; i < content.cmds.size(); ++i)
    if (!content.same(static_cast<int>(i), this->content)) return false;
  return true;
}

void SdlRenderer::keepLayer(int slot, SDL_Texture* tex, bool premultipliedLayer, const SDL_Rect& src,
                            const SDL_Rect& dst) {
  LayerEntry& e = layerCache_[static_cast<std::size_t>(slot)];
  if (e.tex && e.tex != tex) SDL_DestroyTexture(e.tex);
  e.tex = tex;
  e.premultiplied = premultipliedLayer;
  e.src = src;
  e.dst = dst;
  e.valid = true;
}

void SdlRenderer::keepPatch(int slot, SDL_Texture* layer, const SDL_Rect& area) {
  // Only the clip of a screen-sized layer shows: a copy of that patch is
  // kept, and the layer goes back to the spares, which are freed once no
  // layer was opened for a while (a still masked object costs its patch).
  LayerEntry& e = layerCache_[static_cast<std::size_t>(slot)];
  e.valid = false;
  if (area.w <= 0 || area.h <= 0) return;
  SDL_Texture* patch = nullptr;
  if (e.tex) {
    int tw = 0, th = 0;
    SDL_QueryTexture(e.tex, nullptr, nullptr, &tw, &th);
    if (tw == area.w && th == area.h) patch = e.tex;
  }
  if (!patch) {
    if (e.tex) SDL_DestroyTexture(e.tex);
    e.tex = nullptr;
    patch = SDL_CreateTexture(r_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, area.w, area.h);
    if (!patch) return;
    SDL_SetTextureScaleMode(patch, SDL_ScaleModeNearest);
  }
  const SDL_Rect whole{0, 0, area.w, area.h};
  SDL_Texture* target = SDL_GetRenderTarget(r_);
  if (SDL_SetRenderTarget(r_, patch) != 0) {
    SDL_DestroyTexture(patch);
    e.tex = nullptr;
    return;
  }
  SDL_RenderSetClipRect(r_, nullptr);
  SDL_ScaleMode mode = SDL_ScaleModeLinear;
  SDL_GetTextureScaleMode(layer, &mode);
  SDL_SetTextureScaleMode(layer, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(layer, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(r_, layer, &area, &whole);
  SDL_SetTextureScaleMode(layer, mode);
  SDL_SetRenderTarget(r_, target);
  applyClip();
  e.tex = patch;
  e.premultiplied = true;
  e.src = whole;
  e.dst = area;
  e.valid = true;
}

void SdlRenderer::compositeLayer(const LayerEntry& e) {
  if (e.premultiplied) {
    SDL_SetTextureBlendMode(e.tex, premultiplied());
    SDL_RenderCopy(r_, e.tex, &e.src, &e.dst);
  } else {
    SDL_SetTextureBlendMode(e.tex, SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(r_, e.tex, nullptr, &e.dst);
  }
}

void SdlRenderer::endLayer(const Bitmap* mask, std::span<const Vertex> vertices, std::span<const int> indices) {
  if (recording_) {
    recording_ = false;
    const int slot = layerIndex_++;
    if (slot >= static_cast<int>(layerCache_.size())) layerCache_.resize(static_cast<std::size_t>(slot) + 1);
    LayerEntry& e = layerCache_[static_cast<std::size_t>(slot)];
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r_, &w, &h);
    const SDL_Rect clip = layerArea();
    const std::uint64_t serial = mask ? mask->serial() : 0;
    e.lastFrame = frame_;
    if (e.matches(rec_, serial, vertices, indices, clip, w, h)) {
      compositeLayer(e);
      return;
    }
    e.valid = false;
    if (!openLayer(slot)) {
      // No layer after all: the content shows unmasked inside the clip.
      for (const Cmd& c : rec_.cmds)
        enqueue(c.tex, c.blend, rec_.verts.data() + c.v0, c.nv, rec_.idx.data() + c.i0, c.ni);
      flush();
      return;
    }
    for (const Cmd& c : rec_.cmds)
      enqueue(c.tex, c.blend, rec_.verts.data() + c.v0, c.nv, rec_.idx.data() + c.i0, c.ni);
    // What the result is kept under; valid once it is made below.
    e.content.reset(Backdrop{});
    for (const Cmd& c : rec_.cmds) e.content.append(rec_, c);
    e.mask = serial;
    e.maskQuad.assign(vertices.begin(), vertices.end());
    e.maskIdx.assign(indices.begin(), indices.end());
    e.clip = clip;
    e.w = w;
    e.h = h;
  }
  if (layers_.empty()) return;
  closeRun();
  flush();
  SDL_Texture* layer = layers_.back();
  const int slot = layerSlots_.back();
  layerSlots_.pop_back();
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
    if (clips_.empty()) {
      SDL_RenderCopy(r_, layer, nullptr, nullptr);
    } else {
      const SDL_Rect area = layerArea();
      SDL_RenderCopy(r_, layer, &area, &area);
      if (slot >= 0) keepPatch(slot, layer, area);
    }
  } else {
    maskOnCpu(mask, vertices, slot);
  }
  spareLayers_.push_back(layer);
}

void SdlRenderer::clearAroundQuad() {
  // The clip is the mask's bounding box, and a turned or sheared mask does
  // not cover all of it: what lies outside the quad must hide too. The
  // outside of a convex quad is the union of the half-planes beyond its
  // edges, so each edge zeroes a band reaching past the clip on its outer
  // side (the clip rectangle trims it).
  if (buffer_.size() != 4) return;
  SDL_FPoint q[4];
  for (int i = 0; i < 4; ++i) q[i] = buffer_[static_cast<std::size_t>(i)].position;
  double area2 = 0;
  for (int i = 0; i < 4; ++i) {
    const SDL_FPoint& a = q[i];
    const SDL_FPoint& b = q[(i + 1) % 4];
    area2 += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(r_, &ow, &oh);
  const double reach = 2.0 * (ow + oh) + 16;
  std::vector<SDL_Vertex> v;
  std::vector<int> idx;
  auto corner = [&](double x, double y) {
    v.push_back(
        SDL_Vertex{SDL_FPoint{static_cast<float>(x), static_cast<float>(y)}, SDL_Color{0, 0, 0, 0}, SDL_FPoint{0, 0}});
  };
  if (std::abs(area2) < 1e-6) {
    // Nothing of the layer shows through a flat mask.
    corner(-reach, -reach);
    corner(reach, -reach);
    corner(reach, reach);
    corner(-reach, reach);
    idx = {0, 1, 2, 0, 2, 3};
  } else {
    const double turn = area2 > 0 ? 1 : -1;  // which side of an edge is inside
    for (int i = 0; i < 4; ++i) {
      const SDL_FPoint& a = q[i];
      const SDL_FPoint& b = q[(i + 1) % 4];
      double dx = b.x - a.x, dy = b.y - a.y;
      const double len = std::hypot(dx, dy);
      if (len < 1e-9) continue;
      dx /= len;
      dy /= len;
      // Outward normal: inside lies to the left of a->b for a positive area
      // (y down), so outside is (dy, -dx) then.
      const double nx = dy * turn, ny = -dx * turn;
      const double ax = a.x - dx * reach, ay = a.y - dy * reach;
      const double bx = b.x + dx * reach, by = b.y + dy * reach;
      const int base = static_cast<int>(v.size());
      corner(ax, ay);
      corner(bx, by);
      corner(bx + nx * reach, by + ny * reach);
      corner(ax + nx * reach, ay + ny * reach);
      for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
    }
  }
  SDL_SetRenderDrawBlendMode(r_, multiplyByMask());
  SDL_RenderGeometry(r_, nullptr, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

void SdlRenderer::maskOnCpu(const Bitmap* mask, std::span<const Vertex> quad, int slot) {
  // Read the clipped part of the layer, multiply by the mask, and blend it
  // back: the layer holds premultiplied colour, SDL's blend wants straight.
  SDL_Rect area{0, 0, 0, 0};
  SDL_GetRendererOutputSize(r_, &area.w, &area.h);
  if (!clips_.empty()) {
    const SDL_Rect clip = clipPixels();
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
    if (slot >= 0) {
      keepLayer(slot, t, false, area, area);
    } else {
      SDL_DestroyTexture(t);
    }
  }
  SDL_FreeSurface(part);
}

void SdlRenderer::setViewport(double scale, double offsetX, double offsetY, double contentWidth, double contentHeight) {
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
  Backdrop b;
  b.clear = clear;
  b.band = band_;
  b.scale = scale_;
  b.ox = ox_;
  b.oy = oy_;
  b.cw = cw_;
  b.ch = ch_;
  SDL_GetRendererOutputSize(r_, &b.w, &b.h);
  run_.reset(b);
  usedCache_ = false;
  layerIndex_ = 0;
  recording_ = false;
  // With a cache of the same backdrop, the clear waits: the cache's copy
  // paints every pixel if the frame's first draws turn out the same.
  holding_ = !cached_.cmds.empty() && cached_.backdrop == b;
  if (!holding_) {
    if (!cached_.cmds.empty()) dropCache();
    drawBackdrop(b);
  }
}

void SdlRenderer::drawBackdrop(const Backdrop& b) {
  // One full-screen clear with the content colour, then the bands (if any)
  // on top: a second full-screen fill costs as much as a scene's sprites on
  // a software rasteriser.
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r_, byte(b.clear.r), byte(b.clear.g), byte(b.clear.b), 255);
  SDL_RenderClear(r_);
  const int w = b.w, h = b.h;
  const int l = static_cast<int>(std::lround(b.ox)), t = static_cast<int>(std::lround(b.oy));
  const int cw = static_cast<int>(std::lround(b.cw * b.scale)), ch = static_cast<int>(std::lround(b.ch * b.scale));
  SDL_Rect bands[4];
  int n = 0;
  if (l > 0) bands[n++] = SDL_Rect{0, 0, l, h};
  if (l + cw < w) bands[n++] = SDL_Rect{l + cw, 0, w - l - cw, h};
  if (t > 0) bands[n++] = SDL_Rect{0, 0, w, t};
  if (t + ch < h) bands[n++] = SDL_Rect{0, t + ch, w, h - t - ch};
  if (n > 0) {
    SDL_SetRenderDrawColor(r_, byte(b.band.r), byte(b.band.g), byte(b.band.b), 255);
    SDL_RenderFillRects(r_, bands, n);
  }
}

namespace {

// Half the size in each direction, each pixel the alpha-weighted mean of
// the four it covers (so transparent texels lend no colour to the edges).
SDL_Surface* halve(const SDL_Surface* in) {
  const int w = std::max(1, in->w / 2), h = std::max(1, in->h / 2);
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!out) return nullptr;
  for (int y = 0; y < h; ++y) {
    Uint8* d = static_cast<Uint8*>(out->pixels) + y * out->pitch;
    for (int x = 0; x < w; ++x, d += 4) {
      unsigned sum[3] = {0, 0, 0}, alpha = 0;
      for (int k = 0; k < 4; ++k) {
        const int sx = std::min(in->w - 1, 2 * x + (k & 1)), sy = std::min(in->h - 1, 2 * y + (k >> 1));
        const Uint8* p = static_cast<const Uint8*>(in->pixels) + sy * in->pitch + sx * 4;
        for (int c = 0; c < 3; ++c) sum[c] += p[c] * unsigned{p[3]};
        alpha += p[3];
      }
      for (int c = 0; c < 3; ++c) d[c] = alpha ? static_cast<Uint8>((sum[c] + alpha / 2) / alpha) : 0;
      d[3] = static_cast<Uint8>((alpha + 2) / 4);
    }
  }
  return out;
}

// Bitmaps this large are worth keeping smaller when drawn smaller.
constexpr long kReducePixels = 1L << 20;
constexpr int kMaxReduction = 3;

}  // namespace

int SdlRenderer::reductionFor(const Bitmap& b, std::span<const Vertex> v) const {
  // A large bitmap drawn at half its size or less (a table's art scaled to
  // the screen) is uploaded halved as often as that loses nothing: the
  // driver holds a quarter of the pixels, and sampling it minifies less.
  if (v.size() != 4 || static_cast<long>(b.pixelWidth()) * b.pixelHeight() < kReducePixels) return 0;
  const double du = std::abs(v[1].u - v[0].u) * b.pixelWidth(), dv = std::abs(v[3].v - v[0].v) * b.pixelHeight();
  if (du < 1 || dv < 1) return 0;
  const double px = std::hypot(v[1].x - v[0].x, v[1].y - v[0].y) * scale_;
  const double py = std::hypot(v[3].x - v[0].x, v[3].y - v[0].y) * scale_;
  const double perTexel = std::max(px / du, py / dv);
  int level = 0;
  for (double k = perTexel; k <= 0.5 && level < kMaxReduction; k *= 2) ++level;
  return level;
}

SDL_Texture* SdlRenderer::texture(const Bitmap& b, int level) {
  auto it = textures_.find(b.serial());
  if (it != textures_.end()) {
    it->second.lastFrame = frame_;
    if (it->second.level <= level) return it->second.tex;
    // Drawn larger now than when it was uploaded: upload it finer.
    retire(it->second.tex);
    textures_.erase(it);
  }
  if (auto ait = atlases_.find(b.serial()); ait != atlases_.end() && ait->second.tex) {
    // Uploaded whole from now on: the atlas of its frames goes.
    retire(ait->second.tex);
    ait->second.tex = nullptr;
    ait->second.parts.clear();
    ait->second.whole = true;
  }
  SDL_Surface* s = b.surface();
  SDL_Surface* reduced = nullptr;
  for (int i = 0; i < level; ++i) {
    SDL_Surface* next = halve(reduced ? reduced : s);
    if (reduced) SDL_FreeSurface(reduced);
    reduced = next;
    if (!reduced) {
      level = 0;
      break;
    }
  }
  const SDL_Surface* up = reduced ? reduced : s;
  // Our bitmaps are RGBA bytes, which GL takes as they are: uploaded
  // without the converted copy SDL_CreateTextureFromSurface would make.
  SDL_Texture* t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, up->w, up->h);
  if (t && SDL_UpdateTexture(t, nullptr, up->pixels, up->pitch) == 0) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  } else {
    if (t) SDL_DestroyTexture(t);
    t = SDL_CreateTextureFromSurface(r_, const_cast<SDL_Surface*>(up));
  }
  if (reduced) SDL_FreeSurface(reduced);
  // The texture has the pixels now; a bitmap that can decode them again
  // need not keep a second copy.
  b.releasePixels();
  if (!t) return nullptr;
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  textures_[b.serial()] = Cached{t, frame_, b.name(), level};
  return t;
}

namespace {
// Sheets this large are uploaded as the frames drawn from them while each is
// at most kMaxFrameShare of the sheet and their atlas smaller than the sheet.
constexpr long kAtlasSheetPixels = 1L << 19;
constexpr double kMaxFrameShare = 1.0 / 8;
constexpr double kMaxAtlasShare = 1.0;
// A frame's texels are those of its corners, which float coordinates miss by
// a hair: a coordinate this close to a whole texel is that texel.
double texel(double t) {
  const double r = std::round(t);
  return std::abs(t - r) < 1e-3 ? r : t;
}
int powerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}
}  // namespace

void SdlRenderer::retire(SDL_Texture* t) {
  if (t) retired_.push_back(t);
}

bool SdlRenderer::placeInAtlas(Atlas& a, AtlasPart& p) const {
  // Guillotine packing: the frame goes into the free rectangle it fits most
  // tightly, whose rest splits in two along its shorter leftover.
  const int w = p.frame.w + 2, h = p.frame.h + 2;
  int best = -1, bestFit = 0;
  for (std::size_t i = 0; i < a.free.size(); ++i) {
    const SDL_Rect& f = a.free[i];
    if (f.w < w || f.h < h) continue;
    const int fit = std::min(f.w - w, f.h - h);
    if (best < 0 || fit < bestFit) {
      best = static_cast<int>(i);
      bestFit = fit;
    }
  }
  if (best < 0) return false;
  const SDL_Rect f = a.free[static_cast<std::size_t>(best)];
  a.free.erase(a.free.begin() + best);
  p.at = SDL_Point{f.x + 1, f.y + 1};
  const int rw = f.w - w, bh = f.h - h;
  const SDL_Rect right = rw < bh ? SDL_Rect{f.x + w, f.y, rw, h} : SDL_Rect{f.x + w, f.y, rw, f.h};
  const SDL_Rect below = rw < bh ? SDL_Rect{f.x, f.y + h, f.w, bh} : SDL_Rect{f.x, f.y + h, w, bh};
  for (const SDL_Rect& r : {right, below})
    if (r.w > 0 && r.h > 0) a.free.push_back(r);
  return true;
}

bool SdlRenderer::uploadPart(const Atlas& a, const Bitmap& b, const AtlasPart& p) {
  // The frame and a texel around it from the sheet; at the sheet's edges the
  // edge texel again, as the sheet's clamped sampling would read.
  const SDL_Surface* s = b.surface();
  const int w = p.frame.w + 2, h = p.frame.h + 2;
  std::vector<Uint32> block(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const int sy = std::clamp(p.frame.y - 1 + y, 0, s->h - 1);
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + sy * s->pitch);
    Uint32* out = block.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (int x = 0; x < w; ++x) out[x] = row[std::clamp(p.frame.x - 1 + x, 0, s->w - 1)];
  }
  const SDL_Rect to{p.at.x - 1, p.at.y - 1, w, h};
  return SDL_UpdateTexture(a.tex, &to, block.data(), w * 4) == 0;
}

bool SdlRenderer::layoutAtlas(std::vector<AtlasPart>& parts, double limit, Atlas& next) const {
  // Longest side first packs tightly; the atlas doubles its shorter side
  // until all fit, in powers of two so frame edges are exact fractions of it
  // (a renderer that rounds coordinates to texels then rounds them as it
  // would in the sheet).
  std::sort(parts.begin(), parts.end(), [](const AtlasPart& x, const AtlasPart& y) {
    return std::max(x.frame.w, x.frame.h) > std::max(y.frame.w, y.frame.h);
  });
  int w = 64, h = 32;
  for (const AtlasPart& p : parts) {
    w = std::max(w, powerOfTwoAtLeast(p.frame.w + 2));
    h = std::max(h, powerOfTwoAtLeast(p.frame.h + 2));
  }
  while (static_cast<double>(w) * h < limit) {
    next = Atlas{};
    next.w = w;
    next.h = h;
    next.free = {SDL_Rect{0, 0, w, h}};
    bool fits = true;
    for (AtlasPart& p : parts)
      if (!(fits = placeInAtlas(next, p))) break;
    if (fits) return true;
    if (w <= h)
      w *= 2;
    else
      h *= 2;
  }
  return false;
}

SDL_Texture* SdlRenderer::atlasTexture(int w, int h) {
  // A render target, so a later compaction can copy its frames over.
  SDL_Texture* t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  return t;
}

bool SdlRenderer::rebuildAtlas(Atlas& a, const Bitmap& b, std::vector<AtlasPart> parts) {
  Atlas next;
  if (!layoutAtlas(parts, kMaxAtlasShare * b.pixelWidth() * b.pixelHeight(), next)) return false;
  next.tex = atlasTexture(next.w, next.h);
  if (!next.tex) return false;
  for (const AtlasPart& p : parts)
    if (!uploadPart(next, b, p)) {
      SDL_DestroyTexture(next.tex);
      return false;
    }
  retire(a.tex);
  next.name = b.name();
  next.lastFrame = frame_;
  next.nextCompaction = a.nextCompaction;
  next.parts = std::move(parts);
  a = std::move(next);
  return true;
}

void SdlRenderer::compactAtlas(Atlas& a) {
  // Frames not drawn for a while (a scene left) still take room: once those
  // drawn lately fit in half the atlas, they move to a smaller one, copied
  // texel for texel on the renderer, with no need of the sheet's pixels.
  if (frame_ < a.nextCompaction || !a.tex) return;
  a.nextCompaction = frame_ + kTextureIdleFrames / 2;
  std::vector<AtlasPart> live;
  for (const AtlasPart& p : a.parts)
    if (frame_ - p.lastFrame <= kTextureIdleFrames) live.push_back(p);
  if (live.empty() || live.size() == a.parts.size()) return;
  const std::vector<AtlasPart> from = live;  // positions in the old atlas
  Atlas next;
  if (!layoutAtlas(live, static_cast<double>(a.w) * a.h / 2 + 1, next)) return;
  if (!(next.tex = atlasTexture(next.w, next.h))) return;
  SDL_Texture* target = SDL_GetRenderTarget(r_);
  if (SDL_SetRenderTarget(r_, next.tex) != 0) {
    SDL_DestroyTexture(next.tex);
    return;
  }
  SDL_RenderSetClipRect(r_, nullptr);
  SDL_SetTextureBlendMode(a.tex, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(a.tex, SDL_ScaleModeNearest);
  for (const AtlasPart& p : live)
    for (const AtlasPart& q : from)
      if (p.frame.x == q.frame.x && p.frame.y == q.frame.y && p.frame.w == q.frame.w && p.frame.h == q.frame.h) {
        const SDL_Rect src{q.at.x - 1, q.at.y - 1, q.frame.w + 2, q.frame.h + 2};
        const SDL_Rect dst{p.at.x - 1, p.at.y - 1, p.frame.w + 2, p.frame.h + 2};
        SDL_RenderCopy(r_, a.tex, &src, &dst);
        break;
      }
  SDL_SetRenderTarget(r_, target);
  applyClip();
  retire(a.tex);
  next.name = a.name;
  next.lastFrame = a.lastFrame;
  next.nextCompaction = a.nextCompaction;
  next.parts = std::move(live);
  a = std::move(next);
}

const SdlRenderer::AtlasPart* SdlRenderer::atlasPart(const Bitmap& b, const SDL_Rect& frame, Atlas** out) {
  const double sheet = static_cast<double>(b.pixelWidth()) * b.pixelHeight();
  Atlas& a = atlases_[b.serial()];
  *out = &a;
  if (a.whole) return nullptr;
  for (AtlasPart& p : a.parts)
    if (p.frame.x <= frame.x && p.frame.y <= frame.y && p.frame.x + p.frame.w >= frame.x + frame.w &&
        p.frame.y + p.frame.h >= frame.y + frame.h) {
      p.lastFrame = a.lastFrame = frame_;
      return &p;
    }
  if (static_cast<double>(frame.w) * frame.h > kMaxFrameShare * sheet) {
    a.whole = true;
    return nullptr;
  }
  AtlasPart part{frame, SDL_Point{0, 0}, frame_};
  if (a.tex && placeInAtlas(a, part) && uploadPart(a, b, part)) {
    a.parts.push_back(part);
    a.lastFrame = frame_;
    return &a.parts.back();
  }
  // Full: packed afresh, larger, with the frames drawn lately and this one.
  std::vector<AtlasPart> parts;
  for (const AtlasPart& p : a.parts)
    if (frame_ - p.lastFrame <= kTextureIdleFrames) parts.push_back(p);
  parts.push_back(part);
  if (!rebuildAtlas(a, b, std::move(parts))) {
    retire(a.tex);
    a.tex = nullptr;
    a.parts.clear();
    a.whole = true;
    return nullptr;
  }
  for (AtlasPart& p : a.parts)
    if (p.frame.x == frame.x && p.frame.y == frame.y && p.frame.w == frame.w && p.frame.h == frame.h) return &p;
  return nullptr;
}

void SdlRenderer::drawTriangles(const Bitmap* bitmap, std::span<const Vertex> vertices, std::span<const int> indices,
                                BlendMode blend) {
  if (vertices.empty() || indices.empty()) return;
  SDL_Texture* tex = nullptr;
  const AtlasPart* part = nullptr;
  const Atlas* atlas = nullptr;
  if (bitmap) {
    if (static_cast<long>(bitmap->pixelWidth()) * bitmap->pixelHeight() >= kAtlasSheetPixels &&
        textures_.find(bitmap->serial()) == textures_.end()) {
      // The sheet's texels the draw reads.
      const double W = bitmap->pixelWidth(), H = bitmap->pixelHeight();
      double u0 = vertices[0].u, u1 = u0, v0 = vertices[0].v, v1 = v0;
      for (const Vertex& q : vertices) {
        u0 = std::min<double>(u0, q.u);
        u1 = std::max<double>(u1, q.u);
        v0 = std::min<double>(v0, q.v);
        v1 = std::max<double>(v1, q.v);
      }
      const int x0 = std::clamp(static_cast<int>(std::floor(texel(u0 * W))), 0, bitmap->pixelWidth() - 1);
      const int y0 = std::clamp(static_cast<int>(std::floor(texel(v0 * H))), 0, bitmap->pixelHeight() - 1);
      const int x1 = std::clamp(static_cast<int>(std::ceil(texel(u1 * W))), x0 + 1, bitmap->pixelWidth());
      const int y1 = std::clamp(static_cast<int>(std::ceil(texel(v1 * H))), y0 + 1, bitmap->pixelHeight());
      Atlas* a = nullptr;
      if ((part = atlasPart(*bitmap, SDL_Rect{x0, y0, x1 - x0, y1 - y0}, &a))) {
        atlas = a;
        tex = a->tex;
      }
    }
    if (!tex) tex = texture(*bitmap, reductionFor(*bitmap, vertices));
    if (!tex) return;
  }
  scratch_.clear();
  for (const Vertex& s : vertices) {
    SDL_Vertex v;
    v.position.x = static_cast<float>(s.x * scale_ + ox_);
    v.position.y = static_cast<float>(s.y * scale_ + oy_);
    v.color = SDL_Color{byte(s.color.r), byte(s.color.g), byte(s.color.b), byte(s.color.a)};
    v.tex_coord.x = s.u;
    v.tex_coord.y = s.v;
    scratch_.push_back(v);
  }
  if (scratch_.size() == 4 && indices.size() == 6) snapUprightQuad(bitmap);
  if (part) {
    // Sheet coordinates to the atlas's.
    const double W = bitmap->pixelWidth(), H = bitmap->pixelHeight();
    const double dx = part->at.x - part->frame.x, dy = part->at.y - part->frame.y;
    for (std::size_t i = 0; i < scratch_.size(); ++i) {
      scratch_[i].tex_coord.x = static_cast<float>((texel(vertices[i].u * W) + dx) / atlas->w);
      scratch_[i].tex_coord.y = static_cast<float>((texel(vertices[i].v * H) + dy) / atlas->h);
    }
  }
  const int nv = static_cast<int>(scratch_.size()), ni = static_cast<int>(indices.size());
  if (recording_) {
    rec_.cmds.push_back(Cmd{bitmap ? bitmap->serial() : 0, tex, blend, static_cast<int>(rec_.verts.size()), nv,
                            static_cast<int>(rec_.idx.size()), ni, 0});
    rec_.verts.insert(rec_.verts.end(), scratch_.begin(), scratch_.end());
    rec_.idx.insert(rec_.idx.end(), indices.begin(), indices.end());
    return;
  }
  if (run_.open) {
    Cmd c{bitmap ? bitmap->serial() : 0,     tex, blend, static_cast<int>(run_.verts.size()), nv,
          static_cast<int>(run_.idx.size()), ni,  0};
    run_.verts.insert(run_.verts.end(), scratch_.begin(), scratch_.end());
    run_.idx.insert(run_.idx.end(), indices.begin(), indices.end());
    for (int i = 0; i + 2 < ni; i += 3) {
      const int a = indices[i], b = indices[i + 1], d = indices[i + 2];
      if (a >= 0 && b >= 0 && d >= 0 && a < nv && b < nv && d < nv)
        c.area += triangleArea(scratch_[a], scratch_[b], scratch_[d]);
    }
    run_.cmds.push_back(c);
    if (holding_) {
      const int k = static_cast<int>(run_.cmds.size()) - 1;
      if (k < static_cast<int>(cached_.cmds.size()) && run_.same(k, cached_)) {
        if (k + 1 == static_cast<int>(cached_.cmds.size())) useCache();
      } else {
        release();  // draws this one too
      }
      return;
    }
  }
  enqueue(tex, blend, scratch_.data(), nv, indices.data(), ni);
}

void SdlRenderer::snapUprightQuad(const Bitmap* bitmap) {
  // An upright quad (images, texts, sprites, rectangles) gets whole-pixel
  // edges: the pixels it covers are then the same on every renderer, quads
  // side by side meet without a seam, and a bitmap drawn at its own size
  // maps texel to pixel (crisp, not blurred by filtering at a fraction).
  SDL_Vertex* q = scratch_.data();
  const float x0 = q[0].position.x, y0 = q[0].position.y, x1 = q[2].position.x, y1 = q[2].position.y;
  if (q[1].position.y != y0 || q[3].position.x != x0 || q[1].position.x != x1 || q[3].position.y != y1) return;
  auto edge = [](float e) { return std::ceil(e - 0.5f); };
  float nx0 = edge(x0), nx1 = edge(x1), ny0 = edge(y0), ny1 = edge(y1);
  if (bitmap) {
    // At its own size (one texel a pixel): moved whole, never stretched.
    const float tw = std::abs(q[2].tex_coord.x - q[0].tex_coord.x) * static_cast<float>(bitmap->pixelWidth());
    const float th = std::abs(q[2].tex_coord.y - q[0].tex_coord.y) * static_cast<float>(bitmap->pixelHeight());
    if (std::abs(std::abs(x1 - x0) - tw) < 0.01f && std::abs(std::abs(y1 - y0) - th) < 0.01f) {
      nx1 = nx0 + std::round(x1 - x0);
      ny1 = ny0 + std::round(y1 - y0);
    }
  }
  q[0].position = SDL_FPoint{nx0, ny0};
  q[1].position = SDL_FPoint{nx1, ny0};
  q[2].position = SDL_FPoint{nx1, ny1};
  q[3].position = SDL_FPoint{nx0, ny1};
}

void SdlRenderer::enqueue(SDL_Texture* tex, BlendMode blend, const SDL_Vertex* v, int nv, const int* idx, int ni) {
  // Consecutive draws with the same texture and blend go out as one call:
  // a scene of sprites from one sheet is then a handful of draw calls.
  if (!batch_.empty() && (tex != batchTex_ || blend != batchBlend_)) flush();
  batchTex_ = tex;
  batchBlend_ = blend;
  const int base = static_cast<int>(batch_.size());
  batch_.insert(batch_.end(), v, v + nv);
  for (int i = 0; i < ni; ++i) batchIdx_.push_back(base + idx[i]);
}

// ------------------------------------------------------------ leading cache

bool SdlRenderer::Backdrop::operator==(const Backdrop& o) const {
  auto eq = [](const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
  return eq(clear, o.clear) && eq(band, o.band) && scale == o.scale && ox == o.ox && oy == o.oy && cw == o.cw &&
         ch == o.ch && w == o.w && h == o.h;
}

void SdlRenderer::Run::reset(const Backdrop& b) {
  backdrop = b;
  verts.clear();
  idx.clear();
  cmds.clear();
  open = true;
}

void SdlRenderer::Run::append(const Run& from, const Cmd& c) {
  Cmd d = c;
  d.v0 = static_cast<int>(verts.size());
  d.i0 = static_cast<int>(idx.size());
  verts.insert(verts.end(), from.verts.begin() + c.v0, from.verts.begin() + c.v0 + c.nv);
  idx.insert(idx.end(), from.idx.begin() + c.i0, from.idx.begin() + c.i0 + c.ni);
  cmds.push_back(d);
}

bool SdlRenderer::Run::same(int i, const Run& o) const {
  const Cmd& a = cmds[static_cast<std::size_t>(i)];
  const Cmd& b = o.cmds[static_cast<std::size_t>(i)];
  if (a.serial != b.serial || a.blend != b.blend || a.nv != b.nv || a.ni != b.ni) return false;
  // SDL_Vertex is floats and bytes without padding: compare the bytes.
  return std::memcmp(verts.data() + a.v0, o.verts.data() + b.v0, sizeof(SDL_Vertex) * static_cast<std::size_t>(a.nv)) ==
             0 &&
         std::memcmp(idx.data() + a.i0, o.idx.data() + b.i0, sizeof(int) * static_cast<std::size_t>(a.ni)) == 0;
}

int SdlRenderer::Run::commonPrefix(const Run& o) const {
  if (!(backdrop == o.backdrop)) return 0;
  const int n = static_cast<int>(std::min(cmds.size(), o.cmds.size()));
  int i = 0;
  while (i < n && same(i, o)) ++i;
  return i;
}

double SdlRenderer::Run::area(int n) const {
  double a = 0;
  for (int i = 0; i < n; ++i) a += cmds[static_cast<std::size_t>(i)].area;
  return a;
}

void SdlRenderer::closeRun() {
  if (holding_) release();
  run_.open = false;
}

void SdlRenderer::release() {
  // The frame left the cached draws: draw what was held back, and forget
  // the cache (the still part changed or ended sooner).
  holding_ = false;
  dropCache();
  drawBackdrop(run_.backdrop);
  for (const Cmd& c : run_.cmds) enqueue(c.tex, c.blend, run_.verts.data() + c.v0, c.nv, run_.idx.data() + c.i0, c.ni);
}

void SdlRenderer::useCache() {
  holding_ = false;
  if (!baked_ && !bakeCache()) {
    release();
    return;
  }
  usedCache_ = true;
  SDL_RenderSetClipRect(r_, nullptr);
  SDL_SetTextureBlendMode(cache_, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(r_, cache_, nullptr, nullptr);
}

SdlRenderer::TextureUse SdlRenderer::textureUse() const {
  TextureUse u;
  auto add = [&u](SDL_Texture* t, const std::string& name) {
    int w = 0, h = 0;
    if (!t || SDL_QueryTexture(t, nullptr, nullptr, &w, &h) != 0) return;
    const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    ++u.count;
    u.bytes += bytes;
    u.largest.emplace_back(name, bytes);
  };
  for (const auto& [k, c] : textures_) add(c.tex, c.name);
  for (const auto& [k, a] : atlases_) add(a.tex, a.name + " (frames)");
  add(cache_, "(leading cache)");
  for (auto* t : layers_) add(t, "(layer)");
  for (auto* t : spareLayers_) add(t, "(spare layer)");
  for (const auto& e : layerCache_) add(e.tex, "(kept layer)");
  std::sort(u.largest.begin(), u.largest.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (u.largest.size() > 8) u.largest.resize(8);
  return u;
}

void SdlRenderer::dropLayers() {
  for (auto& e : layerCache_) e.valid = false;
}

void SdlRenderer::dropCache() {
  cached_.cmds.clear();
  cached_.verts.clear();
  cached_.idx.clear();
  baked_ = false;
}

bool SdlRenderer::bakeCache() {
  // Called when this frame's first draws have all matched: they are drawn
  // once, into the cache, and the frame goes on from its copy.
  const Backdrop& b = run_.backdrop;
  if (b.w <= 0 || b.h <= 0 || !SDL_RenderTargetSupported(r_)) return false;
  if (cache_) {
    int tw = 0, th = 0;
    SDL_QueryTexture(cache_, nullptr, nullptr, &tw, &th);
    if (tw != b.w || th != b.h) {
      SDL_DestroyTexture(cache_);
      cache_ = nullptr;
    }
  }
  if (!cache_) {
    // The output's own format, so blending into the cache rounds as it does
    // on screen (software blitters differ by format): the window's, else
    // the RGBA surfaces screenshots draw into.
    SDL_Window* win = SDL_RenderGetWindow(r_);
    Uint32 format = win ? SDL_GetWindowPixelFormat(win) : static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32);
    if (format == SDL_PIXELFORMAT_UNKNOWN) format = SDL_PIXELFORMAT_RGBA32;
    cache_ = SDL_CreateTexture(r_, format, SDL_TEXTUREACCESS_TARGET, b.w, b.h);
    if (!cache_) return false;
    SDL_SetTextureScaleMode(cache_, SDL_ScaleModeNearest);
  }
  if (SDL_SetRenderTarget(r_, cache_) != 0) return false;
  SDL_RenderSetClipRect(r_, nullptr);
  drawBackdrop(b);
  for (std::size_t i = 0; i < cached_.cmds.size(); ++i) {
    const Cmd& c = run_.cmds[i];  // this frame's textures
    enqueue(c.tex, c.blend, run_.verts.data() + c.v0, c.nv, run_.idx.data() + c.i0, c.ni);
  }
  flush();
  SDL_SetRenderTarget(r_, nullptr);
  SDL_RenderSetClipRect(r_, nullptr);
  baked_ = true;
  return true;
}

void SdlRenderer::considerCache() {
  // Cache the leading draws once they came out the same three frames in a
  // row (so a moving object is not cached and dropped at every frame), and
  // again when more of the frame became still than the cache holds. The
  // next frame that starts with them bakes them.
  const int p = run_.commonPrefix(lastRun_);
  const bool stable = p == lastPrefix_;
  lastPrefix_ = p;
  if (!stable || p <= static_cast<int>(cached_.cmds.size())) return;
  const Backdrop& b = run_.backdrop;
  if (run_.area(p) < kCacheMinScreens * b.w * b.h) return;
  dropCache();
  cached_.reset(b);
  for (int i = 0; i < p; ++i) cached_.append(run_, run_.cmds[static_cast<std::size_t>(i)]);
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
  closeRun();
  if (recording_) materialise();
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
  closeRun();
  if (recording_) materialise();
  flush();
  if (!clips_.empty()) clips_.pop_back();
  applyClip();
}

SDL_Rect SdlRenderer::clipPixels() const {
  // The pixels whose centres lie inside, as a triangle's edge decides: a
  // masked square then meets the shapes drawn beside it without a gap.
  const Rect& c = clips_.back();
  const int l = static_cast<int>(std::ceil(c.x - 0.5)), t = static_cast<int>(std::ceil(c.y - 0.5));
  const int r0 = static_cast<int>(std::ceil(c.right() - 0.5)), b0 = static_cast<int>(std::ceil(c.bottom() - 0.5));
  SDL_Rect r{l, t, r0 - l, b0 - t};
  if (r.w <= 0 || r.h <= 0) r = SDL_Rect{-10, -10, 1, 1};  // nothing visible
  return r;
}

SDL_Rect SdlRenderer::layerArea() const {
  // The clip on the output: a copy with a source rectangle partly outside
  // the texture would be cropped there and stretched over the rest.
  SDL_Rect out{0, 0, 0, 0};
  SDL_GetRendererOutputSize(r_, &out.w, &out.h);
  const SDL_Rect clip = clipPixels();
  SDL_Rect area{0, 0, 0, 0};
  if (!SDL_IntersectRect(&out, &clip, &area)) area = SDL_Rect{0, 0, 0, 0};
  return area;
}

void SdlRenderer::applyClip() {
  // Always clear first: after switching render targets SDL 2.26 restores a
  // clip it then applies wrongly on OpenGL unless it is set afresh.
  SDL_RenderSetClipRect(r_, nullptr);
  if (clips_.empty()) return;
  const SDL_Rect r = clipPixels();
  SDL_RenderSetClipRect(r_, &r);
}

void SdlRenderer::endFrame() {
  if (holding_) release();  // fewer draws than the cache holds
  flush();
  considerCache();
  std::swap(run_, lastRun_);
  run_.open = false;
  for (auto& e : layerCache_) {
    if (e.tex && frame_ - e.lastFrame > kTextureIdleFrames) {
      // A masked object gone for a while: free its screen-sized result.
      SDL_DestroyTexture(e.tex);
      e.tex = nullptr;
      e.valid = false;
    }
  }
  if (!spareLayers_.empty() && frame_ - lastLayerFrame_ > kTextureIdleFrames) {
    // No layer opened for a while (the masked objects gone, or their kept
    // results enough): the screen-sized spares go too.
    for (auto* t : spareLayers_) SDL_DestroyTexture(t);
    spareLayers_.clear();
  }
  for (auto it = atlases_.begin(); it != atlases_.end();) {
    // A sheet none of whose frames was drawn for a while starts afresh.
    Atlas& a = it->second;
    compactAtlas(a);
    if (frame_ - a.lastFrame > kTextureIdleFrames && textures_.find(it->first) == textures_.end()) {
      if (a.tex) SDL_DestroyTexture(a.tex);
      it = atlases_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto* t : retired_) SDL_DestroyTexture(t);
  retired_.clear();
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
