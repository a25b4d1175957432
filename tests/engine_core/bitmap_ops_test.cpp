/*
 * Checks the helpers that make bitmaps from a colour, from another bitmap's alpha, or from an
 * image file. Results are compared pixel by pixel through the SDL surface, along with the content
 * size and name each bitmap carries. The file cases show that unreadable input gives false or
 * nullptr and no exception.
 */
#include "engine/display/bitmap_ops.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/display/bitmap.h"

namespace {

// RGBA of one pixel.
std::array<Uint8, 4> pixel(const engine::Bitmap& b, int x, int y) {
  // Assumes four bytes per pixel in RGBA order. Rows are stepped by pitch because SDL may pad them
  // beyond width x 4.
  SDL_Surface* s = b.surface();
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The process id keeps test runs going on at the same time from sharing files.
std::filesystem::path scratch(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("bitmap_ops_" + std::to_string(::getpid()) + "_" + name);
}

}  // namespace

TEST(BitmapOps, SolidBitmapIsOneColourAtItsPixelSize) {
  auto b = engine::solidBitmap(3, 2, 10, 20, 30, 40, "solid");
  EXPECT_EQ(b->pixelWidth(), 3);
  EXPECT_EQ(b->pixelHeight(), 2);
  EXPECT_EQ(b->width(), 3);
  EXPECT_EQ(b->name(), "solid");
  EXPECT_EQ(pixel(*b, 2, 1), (std::array<Uint8, 4>{10, 20, 30, 40}));
}

TEST(BitmapOps, InvertedAlphaIsWhiteOpaqueWhereTheSourceIsClear) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_RGBA32);
  Uint8* p = static_cast<Uint8*>(s->pixels);
  const Uint8 src[8] = {0, 0, 0, 0, 200, 100, 50, 255};
  std::copy(src, src + 8, p);
  engine::Bitmap in(s, 1, 0.5, "src");  // content size differs from the pixels
  auto out = engine::invertedAlpha(in, "inv");
  // The result keeps the source's content size of 1 x 0.5, not its 2 x 1 pixels.
  EXPECT_EQ(out->width(), 1);
  EXPECT_EQ(out->height(), 0.5);
  EXPECT_EQ(out->name(), "inv");
  EXPECT_EQ(pixel(*out, 0, 0), (std::array<Uint8, 4>{255, 255, 255, 255}));
  // The source's colour (200, 100, 50) is dropped; only alpha counts, 255 - 255 = 0.
  EXPECT_EQ(pixel(*out, 1, 0), (std::array<Uint8, 4>{255, 255, 255, 0}));
}

TEST(BitmapOps, ImageFilesDecodeOrGiveNothing) {
  const auto png = scratch("ok.png");
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 5, 4, 32, SDL_PIXELFORMAT_RGBA32);
  // The file holds BMP data under a .png name, so decoding has to go by content and not by
  // extension.
  ASSERT_EQ(SDL_SaveBMP(s, png.c_str()), 0);  // any format the decoder reads
  SDL_FreeSurface(s);
  const auto junk = scratch("junk.png");
  std::ofstream(junk) << "not an image";

  EXPECT_TRUE(engine::decodesAsImage(png));
  auto b = engine::loadImageFile(png, "icon");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width(), 5);
  EXPECT_EQ(b->height(), 4);
  EXPECT_EQ(b->name(), "icon");

  EXPECT_FALSE(engine::decodesAsImage(junk));
  EXPECT_EQ(engine::loadImageFile(junk, "junk"), nullptr);
  EXPECT_FALSE(engine::decodesAsImage(scratch("missing.png")));
  EXPECT_EQ(engine::loadImageFile(scratch("missing.png"), "missing"), nullptr);
  std::filesystem::remove(png);
  std::filesystem::remove(junk);
}
