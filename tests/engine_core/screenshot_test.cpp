#include "engine/backend/screenshot.h"

#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include "engine/backend/engine.h"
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
  auto* r = e.stage().sceneLayer().make<RectShape>(100, 100);
  r->setPosition(50, 50);
  r->setFillColor(1, 0, 0);
  e.runFrame();
  TempDir d;
  const auto file = (d.path / "shot.png").string();
  saveScreenshot(e.stage(), file);
  SDL_Surface* raw = IMG_Load(file.c_str());
  ASSERT_NE(raw, nullptr) << IMG_GetError();
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  EXPECT_EQ(s->w, 1200);
  EXPECT_EQ(s->h, 640);
  auto px = [&](int x, int y) {
    const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(px(10, 300), (std::array<int, 3>{0, 0, 0}));       // letterbox band
  EXPECT_EQ(px(32 + 100, 100), (std::array<int, 3>{255, 0, 0}));  // the rectangle
  EXPECT_EQ(px(32 + 400, 300), (std::array<int, 3>{0, 0, 255}));  // background
  SDL_FreeSurface(s);
  EXPECT_THROW(saveScreenshot(e.stage(), (d.path / "no/such/dir/x.png").string()), std::runtime_error);
}
