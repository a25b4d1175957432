#include "engine/display/bitmap.h"

#include <SDL.h>

#include <atomic>
#include <stdexcept>

namespace engine {
namespace {
std::atomic<std::uint64_t> nextSerial{1};
}

Bitmap::Bitmap(SDL_Surface* surface, double contentWidth, double contentHeight, std::string name)
    : surface_(surface), width_(contentWidth), height_(contentHeight), name_(std::move(name)), serial_(nextSerial++) {
  if (!surface_) throw std::invalid_argument("Bitmap: null surface for " + name_);
  if (surface_->format->format != SDL_PIXELFORMAT_RGBA32) {
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface_, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface_);
    surface_ = converted;
    if (!surface_) throw std::runtime_error("Bitmap: cannot convert " + name_ + ": " + SDL_GetError());
  }
}

Bitmap::~Bitmap() { SDL_FreeSurface(surface_); }

int Bitmap::pixelWidth() const { return surface_->w; }
int Bitmap::pixelHeight() const { return surface_->h; }

}  // namespace engine
