// A large bitmap drawn much smaller than its pixels is held halved (the
// driver keeps every texture in memory), and again in full once drawn large.
#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/display/bitmap.h"
#include "engine/display/image.h"
#include "engine/display/sdl_renderer.h"
#include "engine/display/stage.h"

using namespace engine;

namespace {

constexpr int W = 400, H = 300;

TEST(TextureSize, LargeBitmapDrawnSmallIsHeldHalvedUntilDrawnLarge) {
  SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormat(0, 1024, 1024, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(pic, nullptr, SDL_MapRGBA(pic->format, 200, 100, 50, 255));
  auto bitmap = std::make_shared<Bitmap>(pic, 1024, 1024, "big");
  Stage stage(W, H, W, H);
  auto* img = stage.sceneLayer().make<Image>(bitmap, 1024, 1024);
  img->setAnchor(0, 0);
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(out);
  {
    SdlRenderer r(sdl);
    r.setViewport(1, 0, 0, W, H);
    struct Case {
      double scale;
      std::size_t bytes;
    };
    // 0.4 of its size: halved once; 0.2: twice; back to 0.4: no coarser;
    // full size: whole again.
    const Case cases[] = {{0.4, 512u * 512 * 4}, {0.2, 512u * 512 * 4}, {1.0, 1024u * 1024 * 4}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.scale);
      img->setScale(c.scale, c.scale);
      stage.render(r);
      EXPECT_EQ(r.textureUse().bytes, c.bytes);
      const Uint8* p = static_cast<const Uint8*>(out->pixels) + 10 * out->pitch + 10 * 4;
      EXPECT_NEAR(p[0], 200, 2) << "the halved picture keeps its colour";
      EXPECT_NEAR(p[1], 100, 2);
    }
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(out);
}

}  // namespace

namespace {

// Screen-sized layers a mask needed are not held for ever once no mask
// needs one.
TEST(TextureSize, LayersOfAMaskGoneAreFreedAfterAWhile) {
  SDL_Surface* m = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(m, nullptr, SDL_MapRGBA(m->format, 255, 255, 255, 255));
  auto mask = std::make_shared<Bitmap>(m, 32, 32, "mask");
  Stage stage(W, H, W, H);
  auto* veil = stage.sceneLayer().make<Image>(mask, 100, 100);
  veil->setMask(mask);
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(out);
  {
    SdlRenderer r(sdl);
    r.setViewport(1, 0, 0, W, H);
    for (int i = 0; i < 3; ++i) {
      veil->setX(i);  // a new layer each frame
      stage.render(r);
    }
    const std::size_t withMask = r.textureUse().bytes;
    EXPECT_GE(withMask, static_cast<std::size_t>(W) * H * 4) << "a layer was in use";
    veil->setVisible(false);
    for (int i = 0; i < 200; ++i) stage.render(r);
    EXPECT_LT(r.textureUse().bytes, static_cast<std::size_t>(W) * H * 4) << "a screen-sized layer is still held";
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(out);
}

}  // namespace

namespace {

// A large sheet of which only a few frames are drawn at their own size is
// held as those frames, which draw to the same pixels as from the whole
// sheet; many frames, or one drawn scaled, and it is held whole.
SDL_Surface* noisySheet(int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
      p[0] = static_cast<Uint8>(x * 13 + y);
      p[1] = static_cast<Uint8>(y * 7);
      p[2] = static_cast<Uint8>(x ^ y);
      p[3] = static_cast<Uint8>(128 + (x * y) % 128);
    }
  return s;
}

struct Frame {
  float x, y, w, h;      // where, content units
  float u0, v0, u1, v1;  // which part of the sheet
  float turn;            // degrees about the quad's first corner
};

std::vector<Vertex> quad(const Frame& f) {
  const float c = std::cos(f.turn * 3.14159265f / 180), s = std::sin(f.turn * 3.14159265f / 180);
  auto at = [&](float dx, float dy, float u, float v) {
    Vertex q;
    q.x = f.x + dx * c - dy * s;
    q.y = f.y + dx * s + dy * c;
    q.u = u;
    q.v = v;
    return q;
  };
  return {at(0, 0, f.u0, f.v0), at(f.w, 0, f.u1, f.v0), at(f.w, f.h, f.u1, f.v1), at(0, f.h, f.u0, f.v1)};
}

// Two frames of draws on a software renderer: the pixels of the second and
// the bytes of texture held after it.
std::vector<Uint8> drawFrames(const Bitmap& sheet, const std::vector<Frame>& first, const std::vector<Frame>& then,
                              std::size_t* bytes) {
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(out);
  std::vector<Uint8> pixels;
  {
    SdlRenderer r(sdl);
    r.setViewport(1, 0, 0, W, H);
    const int idx[] = {0, 1, 2, 0, 2, 3};
    for (const auto* frames : {&first, &then}) {
      r.beginFrame(Color{0.1f, 0.2f, 0.3f, 1});
      for (const Frame& f : *frames) {
        const auto v = quad(f);
        r.drawTriangles(&sheet, v, idx, BlendMode::Normal);
      }
      r.endFrame();
    }
    *bytes = r.textureUse().bytes;
    const auto* p = static_cast<const Uint8*>(out->pixels);
    pixels.assign(p, p + static_cast<std::size_t>(out->pitch) * H);
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(out);
  return pixels;
}

TEST(TextureSize, ALargeSheetDrawnByAFewFramesIsHeldAsThoseFrames) {
  const int SW = 2092, SH = 1116;
  Bitmap sheet(noisySheet(SW, SH), SW, SH, "sheet");
  auto part = [&](float x, float y, float w, float h, float px, float py, float turn, float scale) {
    return Frame{x, y, w * scale, h * scale, px / SW, py / SH, (px + w) / SW, (py + h) / SH, turn};
  };
  // At their own size: upright, turned, and one against the sheet's corner.
  const std::vector<Frame> few = {part(10, 10, 260, 12, 262, 0, 0, 1), part(60, 60, 90, 40, 700, 333, 17, 1),
                                  part(220, 150, 120, 60, SW - 120, SH - 60, -8, 1)};
  std::size_t byFrames = 0, asSheet = 0;
  const auto fromFrames = drawFrames(sheet, few, few, &byFrames);
  // One frame drawn scaled first: the sheet is uploaded whole.
  const auto fromSheet = drawFrames(sheet, {part(-500, -500, 20, 20, 0, 0, 0, 1.5f)}, few, &asSheet);
  EXPECT_EQ(asSheet, static_cast<std::size_t>(SW) * SH * 4);
  EXPECT_LT(byFrames, asSheet / 50) << "three small frames are held, not the sheet";
  ASSERT_EQ(fromFrames.size(), fromSheet.size());
  int worst = 0;
  for (std::size_t i = 0; i < fromFrames.size(); ++i) worst = std::max(worst, std::abs(fromFrames[i] - fromSheet[i]));
  EXPECT_LE(worst, 1) << "a frame held alone draws as it does from the sheet";

  std::vector<Frame> many = few;
  for (int i = 0; i < 6; ++i) many.push_back(part(10 + 30 * i, 250, 20, 20, 100 + 150 * i, 500, 0, 1));
  std::size_t afterMany = 0;
  drawFrames(sheet, many, many, &afterMany);
  EXPECT_EQ(afterMany, static_cast<std::size_t>(SW) * SH * 4) << "many frames drawn: the sheet is held whole";
}

}  // namespace
