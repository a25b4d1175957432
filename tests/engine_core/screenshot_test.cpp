/*
 * Renders small stages to PNG files, loads them back with SDL_image and compares single pixels
 * with the expected colours. This checks the mapping from content units to screen pixels, the
 * bands beside the content and the drawing order. Sample points lie well inside each area, away
 * from edges where rounding could decide the colour.
 */
#include "engine/backend/screenshot.h"

#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include "engine/backend/engine.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "fixtures.h"

using namespace engine;

TEST(Screenshot, RendersTheStageIntoAPngOfTheScreenSize) {
  // 1200x640 pixels -> 568x320 content at 2 px a unit with 32 px bands.
  EngineConfig cfg;
  cfg.screenWidth = 1200;
  cfg.screenHeight = 640;
  Engine e(cfg);
  e.stage().setBackground({0, 0, 1, 1});
  // Shapes are placed by their centre: this one covers units 0 to 100 both ways, which is pixels
  // 32 to 232 across and 0 to 200 down.
  auto* r = e.stage().sceneLayer().make<RectShape>(100, 100);
  r->setPosition(50, 50);
  r->setFillColor(1, 0, 0);
  e.runFrame();
  TempDir d;
  const auto file = (d.path / "shot.png").string();
  saveScreenshot(e.stage(), file);
  SDL_Surface* raw = IMG_Load(file.c_str());
  ASSERT_NE(raw, nullptr) << IMG_GetError();
  // Fixes the byte order to R, G, B, A whatever layout the loader chose, so the pixel reader can
  // index bytes directly.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  EXPECT_EQ(s->w, 1200);
  EXPECT_EQ(s->h, 640);
  auto px = [&](int x, int y) {
    // Rows are stepped by pitch, as SDL may pad them beyond w * 4 bytes.
    const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(px(10, 300), (std::array<int, 3>{0, 0, 0}));          // letterbox band
  EXPECT_EQ(px(32 + 100, 100), (std::array<int, 3>{255, 0, 0}));  // the rectangle
  EXPECT_EQ(px(32 + 400, 300), (std::array<int, 3>{0, 0, 255}));  // background
  SDL_FreeSurface(s);
  EXPECT_THROW(saveScreenshot(e.stage(), (d.path / "no/such/dir/x.png").string()), std::runtime_error);
}

TEST(Screenshot, DrawOrderHoldsAcrossTexturedAndFlatObjects) {
  TempDir d;
  d.png("IMG/blue.png", 40, 40, 0, 0, 255);
  EngineConfig cfg;
  cfg.screenWidth = 480;
  cfg.screenHeight = 320;
  cfg.resourceDir = d.path.string();
  Engine e(cfg);
  Group& g = e.stage().sceneLayer();
  auto* red = g.make<RectShape>(40, 40);
  red->setPosition(100, 100);
  red->setFillColor(1, 0, 0);
  // A textured object between two flat ones: drawing all shapes of one kind together would put it
  // above green or below red.
  g.make<Image>(e.assets().image("IMG/blue.png"))->setPosition(120, 100);  // over red's right half
  auto* green = g.make<RectShape>(40, 40);
  green->setPosition(140, 100);  // over the image's right half
  green->setFillColor(0, 1, 0);
  const auto file = (d.path / "order.png").string();
  // No frame has been run here, so the call has to draw the stage itself.
  saveScreenshot(e.stage(), file);
  SDL_Surface* raw = IMG_Load(file.c_str());
  ASSERT_NE(raw, nullptr);
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  auto px = [&](int x, int y) {
    const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // At one pixel per unit red spans x 80 to 120, blue 100 to 140 and green 120 to 160. So 85 is
  // red alone, 110 is blue over red and 130 is green over blue.
  EXPECT_EQ(px(85, 100), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(px(110, 100), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(px(130, 100), (std::array<int, 3>{0, 255, 0}));
  SDL_FreeSurface(s);
}
