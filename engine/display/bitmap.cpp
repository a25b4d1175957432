#include "engine/display/bitmap.h"

#include <SDL.h>

#include <atomic>
#include <stdexcept>

namespace engine {
namespace {
std::atomic<std::uint64_t> nextSerial{1};

// Takes `s` and returns it as RGBA32 (freed when it had to be converted).
SDL_Surface* asRgba32(SDL_Surface* s, const std::string& name) {
  if (s->format->format == SDL_PIXELFORMAT_RGBA32) return s;
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  if (!converted) throw std::runtime_error("Bitmap: cannot convert " + name + ": " + SDL_GetError());
  return converted;
}
}  // namespace

Bitmap::Bitmap(SDL_Surface* surface, double contentWidth, double contentHeight, std::string name)
    : Bitmap(surface, contentWidth, contentHeight, std::move(name), Decoder{}) {}

Bitmap::Bitmap(SDL_Surface* surface, double contentWidth, double contentHeight, std::string name, Decoder decoder)
    : surface_(surface),
      width_(contentWidth),
      height_(contentHeight),
      name_(std::move(name)),
      serial_(nextSerial++),
      decoder_(std::move(decoder)) {
  if (!surface_) throw std::invalid_argument("Bitmap: null surface for " + name_);
  surface_ = asRgba32(surface_, name_);
  pixelWidth_ = surface_->w;
  pixelHeight_ = surface_->h;
}

Bitmap::Bitmap(int pixelWidth, int pixelHeight, double contentWidth, double contentHeight, std::string name,
               Decoder decoder)
    : surface_(nullptr),
      pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight),
      width_(contentWidth),
      height_(contentHeight),
      name_(std::move(name)),
      serial_(nextSerial++),
      decoder_(std::move(decoder)) {
  if (!decoder_) throw std::invalid_argument("Bitmap: no pixels and no decoder for " + name_);
  if (pixelWidth_ < 1 || pixelHeight_ < 1) throw std::invalid_argument("Bitmap: empty size for " + name_);
}

Bitmap::~Bitmap() { SDL_FreeSurface(surface_); }

SDL_Surface* Bitmap::surface() const {
  if (surface_) return surface_;
  SDL_Surface* s = decoder_();
  if (!s) throw std::runtime_error("Bitmap: cannot decode " + name_ + " again: " + SDL_GetError());
  s = asRgba32(s, name_);
  if (s->w != pixelWidth_ || s->h != pixelHeight_) {
    SDL_FreeSurface(s);
    throw std::runtime_error("Bitmap: " + name_ + " changed size since it was loaded");
  }
  surface_ = s;
  return surface_;
}

bool Bitmap::releasePixels() const {
  if (!decoder_) return false;
  SDL_FreeSurface(surface_);
  surface_ = nullptr;
  return true;
}

}  // namespace engine
