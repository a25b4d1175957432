// Masks on the software renderer: what a mask's quad covers shows exactly as
// the mask says, to the quad's first row and column, and nothing outside.
#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/display/bitmap.h"
#include "engine/display/sdl_renderer.h"
#include "engine/display/shapes.h"
#include "engine/display/stage.h"

using namespace engine;

namespace {

constexpr int W = 200, H = 120;

std::shared_ptr<Bitmap> opaqueMask(int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
  return std::make_shared<Bitmap>(s, w, h, "opaque");
}

struct Shot {
  int k;  // pixels per unit
  explicit Shot(int scale) : k(scale) {}
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, W* k, H* k, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  ~Shot() {
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
  }
  void draw(Stage& stage) {
    SdlRenderer r(sdl);
    r.setViewport(k, 0, 0, W, H);
    stage.render(r);
    SDL_RenderPresent(sdl);
  }
  const Uint8* at(int x, int y) const {
    return static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 4;
  }
};

// A half-dark veil over white, masked to a square: the square's every pixel
// is veiled, to its edges, whatever the fraction its corner falls on.
TEST(MaskShape, VeilCoversTheWholeMaskSquare) {
  for (int k : {1, 2})
    for (double corner : {40.0, 40.25, 40.5, 40.75}) {
      SCOPED_TRACE(std::to_string(corner) + " at " + std::to_string(k) + " pixels a unit");
      Stage stage(W, H, W * k, H * k);
      stage.setBackground(Color{1, 1, 1, 1});
      auto* veil = stage.sceneLayer().make<RectShape>(W, H);
      veil->setAnchor(0, 0);
      veil->setFillColor(0, 0, 0, 1);
      veil->setAlpha(0.5);
      veil->setMask(opaqueMask(64, 64));
      // The mask sits on the veil's centre; scaled to 50 units from `corner`.
      veil->setMaskScaleX(50.0 / 64);
      veil->setMaskScaleY(50.0 / 64);
      veil->setMaskX(corner + 25 - W / 2.0);
      veil->setMaskY(corner + 25 - H / 2.0);
      Shot shot(k);
      shot.draw(stage);
      // The pixels whose centres lie inside the square.
      const int first = static_cast<int>(std::floor(corner * k - 0.5)) + 1;
      const int last = static_cast<int>(std::ceil((corner + 50) * k - 0.5)) - 1;
      for (int i = first; i <= last; ++i) {
        EXPECT_NEAR(shot.at(i, first)[0], 128, 2) << "top row, x " << i;
        EXPECT_NEAR(shot.at(first, i)[0], 128, 2) << "left column, y " << i;
        EXPECT_NEAR(shot.at(i, last)[0], 128, 2) << "bottom row, x " << i;
        EXPECT_NEAR(shot.at(last, i)[0], 128, 2) << "right column, y " << i;
      }
      EXPECT_EQ(shot.at(first - 2, first + 10)[0], 255) << "left of the square";
      EXPECT_EQ(shot.at(last + 2, first + 10)[0], 255) << "right of the square";
    }
}

}  // namespace
