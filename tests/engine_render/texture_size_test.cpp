// A large bitmap drawn much smaller than its pixels is held halved (the
// driver keeps every texture in memory), and again in full once drawn large.
#include <SDL.h>

#include <gtest/gtest.h>

#include <memory>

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
