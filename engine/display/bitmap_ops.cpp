/*
 * Builds bitmaps from a flat colour, an image file or another bitmap's alpha, working on SDL
 * surfaces and passing each finished surface to a shared Bitmap. An image that cannot be loaded
 * gives null or false, while a surface that cannot be created throws, so callers have two kinds of
 * failure to handle. Decoder start-up stands apart from the loading calls, so its failure can be
 * reported before the first image is read.
 */
#include "engine/display/bitmap_ops.h"

#include <SDL.h>
#include <SDL_image.h>

#include <stdexcept>

#include "engine/display/assets.h"
#include "engine/display/bitmap.h"

namespace engine {

void startPngDecoding() {
  // IMG_Init returns a mask of started decoders, so the PNG bit is tested on its own; another
  // format being ready does not count.
  if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0)
    throw AssetError(std::string("cannot start PNG decoding: ") + IMG_GetError());
}

std::shared_ptr<Bitmap> solidBitmap(int pixelWidth, int pixelHeight, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                    std::uint8_t a, std::string name) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, pixelWidth, pixelHeight, 32, SDL_PIXELFORMAT_RGBA32);
  if (s == nullptr) throw std::runtime_error("cannot make the bitmap " + name + ": " + SDL_GetError());
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, a));
  return std::make_shared<Bitmap>(s, pixelWidth, pixelHeight, std::move(name));
}

std::shared_ptr<Bitmap> loadImageFile(const std::filesystem::path& file, std::string name) {
  SDL_Surface* s = IMG_Load(file.string().c_str());
  if (s == nullptr) return nullptr;
  return std::make_shared<Bitmap>(s, s->w, s->h, std::move(name));
}

bool decodesAsImage(const std::filesystem::path& file) {
  SDL_Surface* s = IMG_Load(file.string().c_str());
  if (s == nullptr) return false;
  const bool ok = s->w > 0 && s->h > 0;
  // This surface was only a probe and no Bitmap takes it, so it is freed here.
  SDL_FreeSurface(s);
  return ok;
}

std::shared_ptr<Bitmap> invertedAlpha(const Bitmap& src, std::string name) {
  SDL_Surface* in = src.surface();  // RGBA32, as every bitmap holds it
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, in->w, in->h, 32, SDL_PIXELFORMAT_RGBA32);
  if (out == nullptr) throw std::runtime_error("cannot make " + name + ": " + SDL_GetError());
  SDL_LockSurface(in);
  for (int y = 0; y < in->h; ++y) {
    // Rows are stepped by pitch, since a row may hold padding after its last pixel.
    const Uint8* s = static_cast<const Uint8*>(in->pixels) + y * in->pitch;
    Uint8* d = static_cast<Uint8*>(out->pixels) + y * out->pitch;
    for (int x = 0; x < in->w; ++x, s += 4, d += 4) {
      d[0] = d[1] = d[2] = 255;
      // Alpha 255 becomes 0, and 64 becomes 191.
      d[3] = static_cast<Uint8>(255 - s[3]);
    }
  }
  SDL_UnlockSurface(in);
  // The content size comes from `src`, because it may differ from the pixel size.
  return std::make_shared<Bitmap>(out, src.width(), src.height(), std::move(name));
}

}  // namespace engine
