// Bitmaps that drop their pixels and decode them again: the same sizes, the
// same pixels, the same masks and screenshots as bitmaps that keep them.
#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/backend/engine.h"
#include "engine/backend/screenshot.h"
#include "engine/display/assets.h"
#include "engine/display/bitmap.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "temp_dir.h"

using engine::Assets;
using engine::Bitmap;
using test_support::TempDir;

namespace {

// w x h pixels, every one different, alpha varying too.
SDL_Surface* gradient(int w, int h) {
  // Callers that only save the surface free it themselves, while one passed to a Bitmap is not
  // freed here. RGBA32 names the byte order, so p[0] is red on any platform.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are stepped by pitch, which may be larger than w * 4.
      Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
      // 7 and 11 are odd, so red differs between columns and green between rows for up to 256 of
      // each, even after wrapping to a byte.
      p[0] = static_cast<Uint8>(x * 7);
      p[1] = static_cast<Uint8>(y * 11);
      p[2] = static_cast<Uint8>(x * y);
      // Alpha stays within 56 to 255, so no pixel is fully transparent.
      p[3] = static_cast<Uint8>(255 - (x + y) % 200);
    }
  return s;
}

// Copies w * 4 bytes of each row and leaves out the pitch padding, so surfaces with different
// pitches still compare equal. It needs four bytes per pixel, and the result does not carry the
// width or height, so tests compare those separately.
std::vector<Uint8> bytesOf(const SDL_Surface* s) {
  std::vector<Uint8> out;
  for (int y = 0; y < s->h; ++y) {
    const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    out.insert(out.end(), row, row + s->w * 4);
  }
  return out;
}

void savePng(const std::filesystem::path& file, SDL_Surface* s) {
  std::filesystem::create_directories(file.parent_path());
  // A failed ASSERT returns from this helper only; the calling test goes on, with the failure
  // recorded.
  ASSERT_EQ(IMG_SavePNG(s, file.c_str()), 0) << IMG_GetError();
}

}  // namespace

TEST(PixelsOnDemand, AReleasedBitmapKeepsItsSizesAndDecodesTheSamePixels) {
  SDL_Surface* original = gradient(13, 7);
  // Copied before the bitmap gets the surface, because the pixels are released below.
  const std::vector<Uint8> want = bytesOf(original);
  int decodes = 0;
  // The logical size is half the pixel size (13 / 2 = 6.5, 7 / 2 = 3.5), so a mix-up of the two
  // shows. The decoder counts its runs through a reference, so the counter is declared before the
  // bitmap and outlives it.
  Bitmap b(original, 6.5, 3.5, "g", [&decodes] {
    ++decodes;
    return gradient(13, 7);
  });
  ASSERT_TRUE(b.releasePixels());
  EXPECT_FALSE(b.holdsPixels());
  EXPECT_EQ(b.pixelWidth(), 13);
  EXPECT_EQ(b.pixelHeight(), 7);
  EXPECT_EQ(b.width(), 6.5);
  EXPECT_EQ(b.height(), 3.5);
  EXPECT_EQ(decodes, 0) << "sizes are known without decoding";
  EXPECT_EQ(bytesOf(b.surface()), want);
  EXPECT_EQ(bytesOf(b.surface()), want);
  EXPECT_EQ(decodes, 1) << "decoded once, then held until released";

  // Without a decoder the pixels are the only copy and stay.
  Bitmap kept(gradient(4, 4), 4, 4, "kept");
  EXPECT_FALSE(kept.releasePixels());
  EXPECT_TRUE(kept.holdsPixels());
  EXPECT_EQ(bytesOf(kept.surface()), bytesOf(gradient(4, 4)));
}

// Pixels decoded ahead and never asked for go after a whole quiet period;
// ones in use, and ones with no file to decode again, stay.
TEST(PixelsOnDemand, PixelsNotAskedForSinceTheLastSweepAreFreed) {
  auto decoder = [] { return gradient(16, 8); };
  Bitmap idle(gradient(16, 8), 16, 8, "idle", decoder);
  Bitmap busy(gradient(16, 8), 16, 8, "busy", decoder);
  Bitmap only(gradient(16, 8), 16, 8, "only copy");
  const std::size_t held = Bitmap::pixelBytesHeld();
  // The count is shared by all bitmaps in the process, so this is a lower bound of 3 * 512 = 1536
  // bytes; later checks use differences from it.
  EXPECT_GE(held, 3u * 16 * 8 * 4);

  Bitmap::releaseIdlePixels();  // all three fresh: a whole period first
  EXPECT_TRUE(idle.holdsPixels());
  // Asking for the surface is what marks the pixels as used in this period.
  busy.surface();
  EXPECT_EQ(Bitmap::releaseIdlePixels(), 16u * 8 * 4);
  EXPECT_FALSE(idle.holdsPixels());
  EXPECT_TRUE(busy.holdsPixels());
  EXPECT_TRUE(only.holdsPixels());
  EXPECT_EQ(Bitmap::pixelBytesHeld(), held - 16u * 8 * 4);

  // Asked for again: decoded, and held for another period.
  EXPECT_EQ(bytesOf(idle.surface()), bytesOf(busy.surface()));
  // Both were asked for since the last sweep, so this one frees nothing and starts a new period.
  // Nothing asks during that period, so the next sweep frees both, 1024 bytes.
  EXPECT_EQ(Bitmap::releaseIdlePixels(), 0u);
  EXPECT_EQ(Bitmap::releaseIdlePixels(), 2u * 16 * 8 * 4);
  EXPECT_TRUE(only.holdsPixels());
}

TEST(PixelsOnDemand, ADecoderThatFailsOrChangesSizeIsAnError) {
  struct Case {
    const char* what;
    Bitmap::Decoder decoder;
  };
  // 8 x 9 has as many pixels as the declared 9 x 8, so a check of the byte count alone would let
  // it through; width and height must each match.
  const std::vector<Case> cases = {
      {"no pixels", [] { return static_cast<SDL_Surface*>(nullptr); }},
      {"another size", [] { return gradient(8, 9); }},
  };
  for (const auto& c : cases) {
    Bitmap b(9, 8, 9, 8, "img", c.decoder);
    EXPECT_FALSE(b.holdsPixels()) << c.what;
    EXPECT_THROW(b.surface(), std::runtime_error) << c.what;
    EXPECT_FALSE(b.holdsPixels()) << c.what;
  }
  // With neither pixels nor a decoder the bitmap could never supply a surface, so construction
  // itself refuses.
  EXPECT_THROW(Bitmap(9, 8, 9, 8, "img", Bitmap::Decoder{}), std::invalid_argument);
}

// The same files through a cache that keeps pixels and one that does not.
TEST(PixelsOnDemand, ImagesAndMasksMatchTheOnesThatKeepTheirPixels) {
  TempDir dir("pixels-on-demand");
  SDL_Surface* base = gradient(10, 6);
  SDL_Surface* twin = gradient(20, 12);
  savePng(dir.path / "IMG" / "a.png", base);
  savePng(dir.path / "IMG" / "a@2x.png", twin);
  savePng(dir.path / "IMG" / "solo.png", base);  // no twin: the base on dense screens too
  // Not a PNG under a PNG's name: the size comes from decoding it.
  ASSERT_EQ(SDL_SaveBMP(twin, (dir.path / "IMG" / "bmp.png").c_str()), 0);
  SDL_FreeSurface(base);
  SDL_FreeSurface(twin);

  for (const bool hiRes : {false, true}) {
    // New caches for each resolution, configured before the first image is requested, so nothing
    // loaded under another setting is reused.
    Assets keep(dir.path), lazy(dir.path);
    keep.setHighResolution(hiRes);
    lazy.setHighResolution(hiRes);
    lazy.setPixelsOnDemand(true);
    for (const std::string name : {"IMG/a.png", "IMG/solo.png", "IMG/bmp.png"}) {
      SCOPED_TRACE(name + (hiRes ? " hi-res" : ""));
      auto k = keep.image(name), l = lazy.image(name);
      EXPECT_TRUE(k->holdsPixels()) << "decoded at once when pixels are not on demand";
      EXPECT_TRUE(k->reloadable()) << "a file's image can be decoded again, so a texture can be its only copy";
      // The order matters: the sizes below are compared while the lazy image is still undecoded,
      // and only the surface() call after them brings its pixels in.
      EXPECT_FALSE(l->holdsPixels());
      EXPECT_EQ(l->pixelWidth(), k->pixelWidth());
      EXPECT_EQ(l->pixelHeight(), k->pixelHeight());
      EXPECT_EQ(l->width(), k->width());
      EXPECT_EQ(l->height(), k->height());
      EXPECT_EQ(bytesOf(l->surface()), bytesOf(k->surface()));

      // A mask reads the image's pixels and leaves them released.
      auto km = keep.mask(name), lm = lazy.mask(name);
      EXPECT_EQ(bytesOf(lm->surface()), bytesOf(km->surface()));
      // The comparison above had decoded this image, so making the mask must also have released
      // pixels that were already held.
      EXPECT_FALSE(l->holdsPixels());
      EXPECT_TRUE(lm->holdsPixels()) << "a mask is derived: it has no file to decode again";
    }
  }
  Assets lazy(dir.path);
  lazy.setPixelsOnDemand(true);
  // A missing file is reported when the image is requested, even on demand, and not put off until
  // the first decode.
  EXPECT_THROW(lazy.image("IMG/none.png"), engine::AssetError);
}

namespace {
std::vector<Uint8> screenshotPixels(engine::Engine& e, const std::filesystem::path& file) {
  engine::saveScreenshot(e.stage(), file.string());
  SDL_Surface* raw = IMG_Load(file.c_str());
  // An empty result stands for a failed load; the caller must check for it before comparing shots.
  if (raw == nullptr) return {};
  // A PNG may load in another pixel layout, and bytesOf reads four bytes per pixel.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  auto out = bytesOf(s);
  SDL_FreeSurface(s);
  return out;
}
}  // namespace

TEST(PixelsOnDemand, AHeadlessScreenshotDrawsTheImagesAndReleasesThemAgain) {
  TempDir dir("pixels-on-demand");
  SDL_Surface* s = gradient(40, 30);
  savePng(dir.path / "IMG" / "pic.png", s);
  SDL_Surface* twin = gradient(80, 60);
  savePng(dir.path / "IMG" / "pic@2x.png", twin);
  SDL_FreeSurface(s);
  SDL_FreeSurface(twin);

  std::vector<std::vector<Uint8>> shots;
  for (const bool onDemand : {false, true}) {
    engine::EngineConfig cfg;
    cfg.headless = true;
    cfg.screenWidth = 1136;
    cfg.screenHeight = 640;
    cfg.resourceDir = dir.path.string();
    engine::Engine e(cfg);
    // Checks the default for a headless engine before the next line overrides it, so that both
    // modes run headless.
    EXPECT_TRUE(e.assets().pixelsOnDemand()) << "a headless engine draws nothing";
    e.assets().setPixelsOnDemand(onDemand);
    auto& layer = e.stage().sceneLayer();
    auto* back = layer.make<engine::RectShape>(200, 100);
    back->setPosition(100, 100);
    back->setFillColor(0.2, 0.4, 0.6);
    auto bmp = e.assets().image("IMG/pic.png");
    EXPECT_EQ(bmp->holdsPixels(), !onDemand);
    auto* img = layer.make<engine::Image>(bmp);
    img->setPosition(110, 105);
    img->setRotation(30);
    // A masked shape: the mask comes from the same image.
    auto* red = layer.make<engine::RectShape>(60, 50);
    red->setPosition(300, 200);
    red->setFillColor(1, 0, 0);
    red->setMask(e.assets().mask("IMG/pic.png"));
    e.runFrame();
    // The bool becomes 0 or 1 in the name, giving shot0.png and shot1.png, so the passes do not
    // overwrite each other.
    shots.push_back(screenshotPixels(e, dir.path / ("shot" + std::to_string(onDemand) + ".png")));
    // Holds in both passes: even an image decoded at once gives up its pixels after the
    // screenshot, as its file can supply them again.
    EXPECT_FALSE(bmp->holdsPixels()) << "the screenshot's renderer has its own copy";
  }
  // Two failed loads would both be empty and compare equal, so the first shot must have pixels
  // before the comparison means anything.
  ASSERT_FALSE(shots[0].empty());
  EXPECT_EQ(shots[1], shots[0]);
}
