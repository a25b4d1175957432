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

// A large sheet of which a few frames are drawn is held as those frames
// packed together, which draw to the same pixels as from the whole sheet at
// any size and turn; once they would take as much as the sheet, or one frame
// is a large share of it, the sheet is held whole.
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

// Frames of draws on a software renderer, each a list of quads: the pixels
// of the last and the bytes of texture held after it.
std::vector<Uint8> drawFrames(const Bitmap& sheet, const std::vector<std::vector<Frame>>& frames, std::size_t* bytes) {
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(out);
  std::vector<Uint8> pixels;
  {
    SdlRenderer r(sdl);
    r.setViewport(1, 0, 0, W, H);
    const int idx[] = {0, 1, 2, 0, 2, 3};
    for (const auto& quads : frames) {
      r.beginFrame(Color{0.1f, 0.2f, 0.3f, 1});
      for (const Frame& f : quads) {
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

int worstDifference(const std::vector<Uint8>& a, const std::vector<Uint8>& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return a.size() == b.size() ? worst : 256;
}

constexpr int SW = 2092, SH = 1116;
const std::size_t kWholeSheet = static_cast<std::size_t>(SW) * SH * 4;

// Frame (px, py, w, h) of the sheet drawn at (x, y), scaled and turned.
Frame part(float x, float y, float w, float h, float px, float py, float turn, float scale) {
  return Frame{x, y, w * scale, h * scale, px / SW, py / SH, (px + w) / SW, (py + h) / SH, turn};
}

// Off the screen, a quarter of the sheet: it is uploaded whole.
const Frame kLargePart = part(-2000, -2000, SW / 2.0f, SH / 2.0f, 0, 0, 0, 1);

TEST(TextureSize, ALargeSheetDrawnByAFewFramesIsHeldAsThoseFrames) {
  Bitmap sheet(noisySheet(SW, SH), SW, SH, "sheet");
  // At their own size upright, turned, against the sheet's far corner, and
  // scaled up and down (a cue turned on the store's page, a ball's icon).
  const std::vector<Frame> few = {part(10, 10, 260, 12, 262, 0, 0, 1),
                                  part(60, 60, 90, 40, 700, 333, 17, 1),
                                  part(220, 150, 120, 60, SW - 120, SH - 60, -8, 1),
                                  part(20, 200, 260, 12, 0, 14, -30, 0.8f),
                                  part(300, 20, 40, 40, 1500, 600, 0, 1.75f),
                                  part(330, 200, 74, 74, 1093, 656, 0, 0.41f)};
  std::vector<Frame> withLarge = few;
  withLarge.push_back(kLargePart);
  struct Case {
    const char* what;
    std::vector<std::vector<Frame>> frames;
  };
  // The first frame packs them one after another (the atlas grows while
  // earlier draws wait in the batch); the second draws from what it made.
  const Case cases[] = {{"first frame", {few}}, {"second frame", {few, few}}};
  std::size_t asSheet = 0;
  const auto fromSheet = drawFrames(sheet, {withLarge}, &asSheet);
  EXPECT_EQ(asSheet, kWholeSheet) << "a frame of a quarter of the sheet: held whole";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t byFrames = 0;
    const auto fromFrames = drawFrames(sheet, c.frames, &byFrames);
    EXPECT_LT(byFrames, kWholeSheet / 20) << "six small frames are held, not the sheet";
    EXPECT_LE(worstDifference(fromFrames, fromSheet), 1) << "frames held together draw as they do from the sheet";
  }
}

TEST(TextureSize, FramesAsLargeAsTheSheetTogetherHoldItWhole) {
  Bitmap sheet(noisySheet(SW, SH), SW, SH, "sheet");
  // Nine frames of a ninth of the sheet each: packed, they would need more.
  std::vector<Frame> many;
  for (int i = 0; i < 9; ++i)
    many.push_back(part(10 + 40 * (i % 3), 10 + 40 * (i / 3), SW / 3.0f - 2, SH / 3.0f - 2, (i % 3) * (SW / 3.0f),
                        (i / 3) * (SH / 3.0f), 0, 0.6f));
  std::size_t bytes = 0, asSheet = 0;
  const auto fromFrames = drawFrames(sheet, {many, many}, &bytes);
  std::vector<Frame> withLarge = many;
  withLarge.insert(withLarge.begin(), kLargePart);
  const auto fromSheet = drawFrames(sheet, {withLarge, withLarge}, &asSheet);
  EXPECT_EQ(bytes, kWholeSheet);
  EXPECT_LE(worstDifference(fromFrames, fromSheet), 1);
}

TEST(TextureSize, FramesNoLongerDrawnLeaveTheirSheetsAtlas) {
  // A scene's frames stay packed after it went; once the frames drawn now
  // fit in half the room they move to a smaller atlas, still drawn right.
  Bitmap sheet(noisySheet(SW, SH), SW, SH, "sheet");
  const Frame kept = part(30, 30, 120, 80, 300, 200, 10, 1.2f);
  const std::vector<Frame> both = {part(-600, -600, 400, 300, 1000, 500, 0, 1), kept};
  std::size_t before = 0, after = 0, asSheet = 0;
  drawFrames(sheet, {both}, &before);
  std::vector<std::vector<Frame>> frames = {both};
  frames.insert(frames.end(), 300, {kept});
  const auto fromFrames = drawFrames(sheet, frames, &after);
  const auto fromSheet = drawFrames(sheet, {{kLargePart, kept}}, &asSheet);
  EXPECT_LE(after, before / 4) << "the frame not drawn for 300 frames still takes its room";
  EXPECT_GT(after, 0u);
  EXPECT_LE(worstDifference(fromFrames, fromSheet), 1) << "the frame moved draws as it did";
}

}  // namespace
